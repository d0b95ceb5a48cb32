// The framework's X connection, which only its own X headers name: kept apart from the rest of the
// window's code, which Xlib's macros would otherwise reach.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "X11Preparation.h"

void* frameworkXDisplay()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}
