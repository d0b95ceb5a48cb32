#!/usr/bin/env python3
"""The layer check finds each kind of wrong include in a small tree, and passes the allowed ones."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import check_layers  # noqa: E402

CASES = [
    # file, include line, faulty
    ("state/Reader.cpp", '#include "engine/ExactCompare.h"', False),
    ("editor/Window.cpp", '#include "plugin/MorvaneProcessor.h"', False),
    ("plugin/formats/Entry.cpp", '#include "Entry.h"', False),
    ("components/Look.cpp", '#include "compat/JuceCompat.h"', False),
    ("plugin/MorvaneProcessor.cpp", '#include "editor/MorvaneProcessorEditor.h"', False),
    ("state/Reader.cpp", '#include "presets/PresetLibrary.h"', True),
    ("presets/Store.cpp", '  #  include "plugin/Comparison.h"', True),
    ("plugin/Other.cpp", '#include "editor/MorvaneProcessorEditor.h"', True),
    ("components/Curve.cpp", '#include "plugin/MorvaneProcessor.h"', True),
    ("compat/JuceCompat.h", '#include "engine/ExactCompare.h"', True),
    ("engine/Loop.cpp", '#include "support/Gui.h"', True),
    ("core/Old.cpp", '#include "engine/Loop.h"', True),
    ("editor/Window.h", '#include "accessibility/ScreenReaderBridge.h"', False),
    ("accessibility/Bridge.cpp", '#include "accessibility/Bus.h"', False),
    ("accessibility/Bridge.cpp", '#include "compat/JuceCompat.h"', False),
    ("accessibility/Bridge.cpp", '#include "components/Look.h"', True),
    ("compat/JuceCompat.h", '#include "accessibility/Bus.h"', True),
]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for file, line, faulty in CASES:
            with self.subTest(file=file, line=line), tempfile.TemporaryDirectory() as root:
                path = pathlib.Path(root, file)
                path.parent.mkdir(parents=True)
                path.write_text(f"// a unit\n{line}\n")
                self.assertEqual(bool(list(check_layers.faults(root))), faulty)


if __name__ == "__main__":
    unittest.main()
