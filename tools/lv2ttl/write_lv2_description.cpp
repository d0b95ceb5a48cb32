// Writes the LV2 bundle's description: the manifest, the plug-in with every port (each parameter a
// control port, from the same parameter table the plug-in runs), the window, and the factory
// presets as port values.
//
// Usage: morvane-lv2-ttl BUNDLE_DIR URI BINARY PRESET_DIR VERSION MAINTAINER_NAME MAINTAINER_MAIL

#include "plugin/MorvaneProcessor.h"
#include "plugin/formats/lv2/Lv2Ports.h"
#include "presets/PresetLibrary.h"
#include "state/Parameters.h"
#include "state/ParameterIds.h"

#include <charconv>
#include <cstring>
#include <iostream>
#include <map>
#include <utility>

namespace
{
// A number as Turtle reads a decimal, the same in every locale: shortest round-trip digits, with
// a decimal point so that it reads as the float it is.
std::string decimal (float value)
{
    char text[64];
    // With no format given, to_chars picks the shorter of plain and exponent form, plain on a tie:
    // 100 gives "100", 0.5 gives "0.5", 100000 gives "1e+05".
    const auto result = std::to_chars (text, text + sizeof (text), value);
    std::string out (text, result.ptr);

    if (out.find_first_of (".e") == std::string::npos)
        out += ".0";
    else if (out.find ('e') != std::string::npos)
    {
        // Turtle's decimals have no exponent: print plainly instead.
        char plain[64];
        // 100000 comes back as "100000" and gets its .0 below; 0.0001, first "1e-04", comes back
        // as "0.0001" and needs nothing more.
        const auto fixed = std::to_chars (plain, plain + sizeof (plain), value, std::chars_format::fixed);
        out.assign (plain, fixed.ptr);
        if (out.find ('.') == std::string::npos)
            out += ".0";
    }
    return out;
}

// Quotes the text as a Turtle literal, with a backslash before each quote and backslash: a"b
// becomes "a\"b". It works byte by byte, which leaves UTF-8 intact, since the bytes of a
// multi-byte character are never in the ASCII range.
std::string turtleString (const juce::String& text)
{
    std::string out = "\"";
    for (auto c : text.toStdString())
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The unit of a parameter's port, or null for an id without one, in which case describePorts
// writes no units:unit line.
const char* unitOf (const juce::String& id)
{
    static const std::map<juce::String, const char*> units {
        { "Wow", "units:pc" },       { "Wide", "units:pc" },      { "Noise", "units:pc" },
        { "Drive", "units:pc" },     { "Delay", "units:ms" },     { "Feedback", "units:pc" },
        { "Pong", "units:pc" },      { "Output", "units:db" },    { "Random", "units:pc" },
        { "Mix", "units:pc" },       { "LowCut", "units:hz" },    { "HighCut", "units:hz" },
        { "Peak1Freq", "units:hz" }, { "Peak2Freq", "units:hz" }, { "Peak3Freq", "units:hz" },
        { "Peak1Gain", "units:db" }, { "Peak2Gain", "units:db" }, { "Peak3Gain", "units:db" },
    };
    const auto found = units.find (id);
    return found != units.end() ? found->second : nullptr;
}

// The choices as the window names them.
const std::map<juce::String, std::vector<const char*>>& choices()
{
    // A label's place in its list is the port value it stands for: SOFT is 1 of DriveType. An
    // entry here is also what makes describePorts write a parameter as an enumeration, so the
    // order must match the parameter's own values.
    static const std::map<juce::String, std::vector<const char*>> all {
        { "NoiseType", { "NOISE", "NOISE 2", "NOISE 3", "NOISE 4" } },
        { "DriveType", { "DRIVE", "SOFT", "TUBE", "TAPE", "FUZZ" } },
    };
    return all;
}

bool writeFile (const juce::File& file, const std::string& text)
{
    // UTF-8 without a byte-order mark, line ends kept as \n rather than JUCE's default \r\n.
    if (! file.replaceWithText (juce::String::fromUTF8 (text.data(), (int) text.size()), false, false, "\n"))
    {
        std::cerr << "morvane-lv2-ttl: cannot write " << file.getFullPathName() << std::endl;
        return false;
    }
    return true;
}

// Turtle prefixes hold only within one document, so main puts this block at the head of each file
// it writes. A prefix used in the text below must be declared here.
const char* prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
                       "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                       "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
                       "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

// LV2 reads a minor version of 0, or an odd one, as a development build that hosts may hide, and
// has no major version (the URI is one): a release x.y.z is written as minor 2(y+1), micro 2z,
// increasing with every release, never 0, never odd.
std::pair<int, int> lv2Version (const juce::String& version)
{
    // 1.2.3 gives minor 6 and micro 6. A missing part counts as 0, so 1.2 gives 6 and 0.
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    const auto minor = parts.size() > 1 ? parts[1].getIntValue() : 0;
    const auto micro = parts.size() > 2 ? parts[2].getIntValue() : 0;
    return { 2 * (minor + 1), 2 * micro };
}

// Builds the object list of lv2:port, which main opens just before calling this. Each port is a
// bracketed node; all but the last end in a comma, and the last parameter ends in the full stop
// that closes the whole plug-in statement. The parameters must therefore stay last, and main can
// add no further property after them.
std::string describePorts (MorvaneProcessor& processor)
{
    std::string out;
    // Appends one audio port to out. The index also picks the symbol, so the two cannot drift
    // apart; the groups named are defined by main in the same file.
    const auto audio = [&] (uint32_t index, bool input, const char* name, const char* side) {
        out += std::string ("\t[\n\t\ta lv2:") + (input ? "InputPort" : "OutputPort") + " , lv2:AudioPort ;\n";
        out += "\t\tlv2:index " + std::to_string (index) + " ;\n";
        out += std::string ("\t\tlv2:symbol \"") + lv2ports::symbols[index] + "\" ;\n";
        out += std::string ("\t\tlv2:name \"") + name + "\" ;\n";
        out += std::string ("\t\tpg:group <#") + (input ? "input" : "output") + "> ;\n";
        out += std::string ("\t\tlv2:designation pg:") + side + " ;\n\t] ,\n";
    };
    audio (lv2ports::audioIn1, true, "Audio In 1", "left");
    audio (lv2ports::audioIn2, true, "Audio In 2", "right");
    audio (lv2ports::audioOut1, false, "Audio Out 1", "left");
    audio (lv2ports::audioOut2, false, "Audio Out 2", "right");

    // Events arrive as a sequence of atoms. time:Position is asked for because LV2 hosts send
    // tempo and transport that way.
    out += "\t[\n\t\ta lv2:InputPort , atom:AtomPort ;\n"
           "\t\tatom:bufferType atom:Sequence ;\n"
           "\t\tatom:supports time:Position ;\n"
           "\t\tlv2:designation lv2:control ;\n"
           "\t\tlv2:index "
           + std::to_string (lv2ports::events)
           + " ;\n"
             "\t\tlv2:symbol \"in\" ;\n"
             "\t\tlv2:name \"In\" ;\n\t] ,\n";
    // An output the plug-in writes and the host reads to line up its other signals, counted in
    // frames. connectionOptional lets a host leave it unconnected.
    out += "\t[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
           "\t\tlv2:designation lv2:latency ;\n"
           "\t\tlv2:index "
           + std::to_string (lv2ports::latency)
           + " ;\n"
             "\t\tlv2:symbol \"latency\" ;\n"
             "\t\tlv2:name \"Latency\" ;\n"
             "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 192000 ;\n"
             "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
             "\t\tunits:unit units:frame ;\n\t] ,\n";
    // Appends an on/off port that a host may leave unconnected. The cast to int prints 1, where
    // to_string of the float would print 1.000000.
    const auto toggle = [&] (uint32_t index, const char* designation, const char* name, float fallback) {
        out += std::string ("\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:designation lv2:") + designation
               + " ;\n";
        out += "\t\tlv2:index " + std::to_string (index) + " ;\n";
        out += std::string ("\t\tlv2:symbol \"") + lv2ports::symbols[index] + "\" ;\n";
        out += std::string ("\t\tlv2:name \"") + name + "\" ;\n";
        out += "\t\tlv2:default " + std::to_string ((int) fallback) + " ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 1 ;\n";
        out += "\t\tlv2:portProperty lv2:toggled , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n\t] ,\n";
    };
    toggle (lv2ports::freeWheeling, "freeWheeling", "Free Wheeling", 0.0f);
    // On by default: LV2 takes 0 on this port to mean bypassed.
    toggle (lv2ports::enabled, "enabled", "Enabled", 1.0f);

    const auto& parameters = processor.getParameters();

    for (int i = 0; i < paramId::numParameters; ++i)
    {
        // Table and processor are matched by position alone: parameters[i] has to be the parameter
        // with id paramId::all[i], and a ranged one, since the pointer is used without a check.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        const juce::String id = paramId::all[(size_t) i];
        const auto& range = parameter->getNormalisableRange();
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        // choices() returns the same map each time, so an iterator from one call can be compared
        // with end() from another.
        const auto found = choices().find (id);
        const bool isChoice = found != choices().end();
        // What a new instance holds: the declared default, unsnapped (DELAY's 688.3188 ms).
        const auto plainDefault = heldPlainValue (*parameter);

        out += "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n";
        out += "\t\tlv2:index " + std::to_string (lv2ports::forParameter (i)) + " ;\n";
        // The id serves as the port's symbol. describePresets writes the same ids, which is how a
        // host finds the port a preset value belongs to.
        out += "\t\tlv2:symbol " + turtleString (id) + " ;\n";
        out += "\t\tlv2:name " + turtleString (parameter->getName (64)) + " ;\n";

        if (isSwitch || isChoice)
        {
            out += "\t\tlv2:default " + std::to_string (juce::roundToInt (plainDefault)) + " ;\n";
            out += "\t\tlv2:minimum " + std::to_string (juce::roundToInt (range.start)) + " ;\n";
            out += "\t\tlv2:maximum " + std::to_string (juce::roundToInt (range.end)) + " ;\n";
        }
        else
        {
            out += "\t\tlv2:default " + decimal (plainDefault) + " ;\n";
            out += "\t\tlv2:minimum " + decimal (range.start) + " ;\n";
            out += "\t\tlv2:maximum " + decimal (range.end) + " ;\n";
        }

        std::vector<std::string> properties;
        if (isSwitch)
            properties.push_back ("lv2:toggled");
        if (isChoice)
        {
            properties.push_back ("lv2:integer");
            properties.push_back ("lv2:enumeration");
        }
        // Goes by the id's ending, so a renamed parameter could gain or lose its logarithmic
        // control.
        if (id.endsWith ("Freq"))
            properties.push_back ("pprop:logarithmic");
        if (! parameter->isAutomatable())
            properties.push_back ("pprop:notAutomatic");

        // A predicate without an object is invalid Turtle, so the line is left out when there is
        // nothing to list. The two entries of a choice read lv2:integer , lv2:enumeration.
        if (! properties.empty())
        {
            out += "\t\tlv2:portProperty ";
            for (size_t p = 0; p < properties.size(); ++p)
                out += (p > 0 ? " , " : "") + properties[p];
            out += " ;\n";
        }

        if (isChoice)
        {
            out += "\t\tlv2:scalePoint ";
            // Each label gets its index as value, for DriveType: DRIVE 0, SOFT 1, TUBE 2, TAPE 3,
            // FUZZ 4.
            for (size_t c = 0; c < found->second.size(); ++c)
                out += std::string (c > 0 ? " , " : "") + "[ rdfs:label " + turtleString (found->second[c])
                       + " ; rdf:value " + std::to_string (c) + " ]";
            out += " ;\n";
        }
        else if (isSwitch)
            out += "\t\tlv2:scalePoint [ rdfs:label \"Off\" ; rdf:value 0 ] , [ rdfs:label \"On\" ; rdf:value 1 ] ;\n";

        if (const auto* unit = unitOf (id))
            out += std::string ("\t\tunits:unit ") + unit + " ;\n";

        out += i + 1 < paramId::numParameters ? "\t] ,\n" : "\t] .\n";
    }

    return out;
}

// The factory presets as ports: every setting a preset stores but the mix, which a preset leaves
// where the user has it. The state names the program too, for hosts that apply presets only as
// state.
std::string describePresets (MorvaneProcessor& processor, const juce::String& uri, const juce::File& presetFolder,
                             bool& ok)
{
    std::string out;
    // The order of this list numbers the presets, and main scans the folder again for the
    // manifest. The folder must not change between the two scans.
    const auto files = presets::scanFolder (presetFolder);
    const auto& parameters = processor.getParameters();

    for (int index = 0; index < files.size(); ++index)
    {
        juce::ValueTree document;
        if (const auto result = presets::readPresetDocument (files[index], document); result.failed())
        {
            std::cerr << "morvane-lv2-ttl: " << files[index].getFullPathName() << ": " << result.getErrorMessage()
                      << std::endl;
            // The file is left out and the tool goes on, but ends with exit code 1. The index
            // still moves on, so after a bad second file the third is still preset03.
            ok = false;
            continue;
        }

        // The value each parameter takes when the preset is applied: later children win, as they
        // do when the plug-in applies the document, and values are made legal as the plug-in
        // makes them.
        std::map<int, float> values;
        for (const auto& child : document)
        {
            const auto id = child.getProperty ("id").toString();
            const auto position =
                std::find_if (paramId::all.begin(), paramId::all.end(), [&] (const char* name) { return id == name; });
            // Children that name no known parameter, or carry no value, add nothing to the preset.
            if (position == paramId::all.end() || ! child.hasProperty ("value"))
                continue;
            const auto i = (int) std::distance (paramId::all.begin(), position);
            if (i == paramId::mixIndex)
                continue;
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
            const auto legal = parameter->getNormalisableRange().snapToLegalValue ((float) (double) child["value"]);
            // Going to the 0 to 1 scale and back leaves the float that comes out of the
            // conversion, rounding included, not the one that went in. The map keeps the ports in
            // parameter order, and a repeated id overwrites the earlier value.
            values[i] = parameter->convertFrom0to1 (parameter->convertTo0to1 (legal));
        }

        char number[8];
        // Counted from 1 with two digits: index 0 is preset01, index 11 is preset12. main builds
        // the same names for the manifest, so both formats have to change together.
        std::snprintf (number, sizeof (number), "%02d", index + 1);
        out += "<" + uri.toStdString() + ":preset" + number + ">\n\ta pset:Preset ;\n";
        out += "\tlv2:appliesTo <" + uri.toStdString() + "> ;\n";
        out += "\trdfs:label " + turtleString (presets::displayName (files[index])) + " ;\n";
        out += "\tpset:bank <" + uri.toStdString() + ":factory> ;\n";
        // The program number is the index from 0, unlike the number in the name: preset01 holds 0.
        out += "\tstate:state [ <" + uri.toStdString() + lv2ports::programSuffix + "> \"" + std::to_string (index)
               + "\"^^xsd:int ] ;\n";
        out += "\tlv2:port ";
        bool first = true;
        for (const auto& [i, value] : values)
        {
            out += first ? "[\n" : " , [\n";
            first = false;
            out += std::string ("\t\tlv2:symbol \"") + paramId::all[(size_t) i] + "\" ;\n";
            out += "\t\tpset:value " + decimal (value) + "\n\t]";
        }
        out += " .\n\n";
    }

    return out;
}
} // namespace

int main (int argc, char* argv[])
{
    // The program name and seven arguments. Wrong usage exits with 2, a preset or file that failed
    // with 1.
    if (argc != 8)
    {
        std::cerr << "usage: morvane-lv2-ttl BUNDLE_DIR URI BINARY PRESET_DIR VERSION MAINTAINER_NAME MAINTAINER_MAIL"
                  << std::endl;
        return 2;
    }

    // Declared before the processor so that JUCE is initialised first and shut down last.
    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::String uri (argv[2]);
    const std::string binary (argv[3]);
    const juce::File presetFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]));
    const juce::String version (argv[5]);
    const std::string maintainer (argv[6]);
    const std::string mail (argv[7]);
    const auto u = uri.toStdString();

    MorvaneProcessor processor;
    bool ok = true;

    // The manifest is what a host reads when it looks for plug-ins, so it only names the subjects
    // and their types and points by rdfs:seeAlso to the files with the details.
    std::string manifest = prefixes;
    manifest += "<" + u + ">\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary + "> ;\n\trdfs:seeAlso <Morvane.ttl> .\n\n";
    // The GTK 3 widget first: hosts meet the UIs in the order they read them, where they do not sort
    // them by URI (which puts it first too).
    const std::pair<const char*, const char*> uis[] { { lv2ports::gtk3UiSuffix, "ui:Gtk3UI" },
                                                      { lv2ports::uiSuffix, "ui:X11UI" } };
    for (const auto& [suffix, type] : uis)
        manifest += "<" + u + suffix + ">\n\ta " + type + " ;\n\tlv2:binary <" + binary
                    + "> ;\n\trdfs:seeAlso <Morvane.ttl> .\n\n";
    const auto presetText = describePresets (processor, uri, presetFolder, ok);
    const auto presetCount = presets::scanFolder (presetFolder).size();
    // Subjects must be spelled as in describePresets, down to the two digits, or a host would
    // follow the link and find nothing under that name.
    for (int index = 0; index < presetCount; ++index)
    {
        char number[8];
        std::snprintf (number, sizeof (number), "%02d", index + 1);
        manifest += "<" + u + ":preset" + number + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + u
                    + "> ;\n\trdfs:seeAlso <presets.ttl> .\n\n";
    }

    const auto [minor, micro] = lv2Version (version);

    std::string plugin = prefixes;
    // The ports join these two groups by the same relative names, <#input> and <#output>, which
    // resolve against the file they stand in. Groups and ports must stay in one file.
    plugin += "<#input>\n\ta pg:StereoGroup , pg:InputGroup ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"input\" .\n\n";
    plugin += "<#output>\n\ta pg:StereoGroup , pg:OutputGroup ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol \"output\" "
              ".\n\n";
    plugin += "<" + u + ":factory>\n\ta pset:Bank ;\n\trdfs:label \"Factory\" .\n\n";
    plugin += "<" + u + ">\n\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n";
    plugin += "\tdoap:name \"Morvane\" ;\n\tdoap:shortdesc \"Stereo tape echo\" ;\n";
    plugin += "\tdoap:license <https://spdx.org/licenses/AGPL-3.0-or-later> ;\n";
    // The name is escaped as a literal. The mail address goes into a URI as given, so it must
    // already be in a form a URI allows.
    plugin += "\tdoap:maintainer [\n\t\ta foaf:Person ;\n\t\tfoaf:name " + turtleString (maintainer)
              + " ;\n\t\tfoaf:mbox <mailto:" + mail + "> ;\n\t] ;\n";
    plugin += "\tdoap:release [ a doap:Version ; doap:revision " + turtleString (version) + " ] ;\n";
    plugin +=
        "\tlv2:minorVersion " + std::to_string (minor) + " ;\n\tlv2:microVersion " + std::to_string (micro) + " ;\n";
    // Required: a host that cannot map URIs to numbers cannot load the plug-in. The features on
    // the next line are optional, so a host may lack them.
    plugin += "\tlv2:requiredFeature urid:map ;\n";
    plugin += "\tlv2:optionalFeature lv2:hardRTCapable , opts:options , bufs:boundedBlockLength ;\n";
    plugin += "\topts:supportedOption bufs:maxBlockLength , bufs:nominalBlockLength ;\n";
    plugin += "\tlv2:extensionData state:interface ;\n";
    plugin += "\tpg:mainInput <#input> ;\n\tpg:mainOutput <#output> ;\n";
    plugin += "\tui:ui <" + u + lv2ports::gtk3UiSuffix + "> , <" + u + lv2ports::uiSuffix + "> ;\n";
    plugin += "\tlv2:port\n" + describePorts (processor) + "\n";
    // The same window either way; only the X11 one needs the host's window to live in (the GTK 3
    // one makes its own widget).
    for (const auto& [suffix, type] : uis)
    {
        // Compares the characters, not the pointers, as equal literals need not share an address.
        const auto x11 = std::strcmp (type, "ui:X11UI") == 0;
        plugin += "<" + u + suffix + ">\n\ta " + type + " ;\n";
        // The X11 list starts with ui:parent, the GTK one with urid:map. Instance access hands the
        // window a pointer to the running plug-in, so both have to live in the same process.
        plugin += std::string ("\tlv2:requiredFeature ") + (x11 ? "ui:parent , " : "")
                  + "urid:map , <http://lv2plug.in/ns/ext/instance-access> ;\n";
        // The idle interface is extension data; lv2lint and the UI extension also want it named as
        // a feature, which hosts that have no such feature may ignore: optional, never required.
        plugin += "\tlv2:optionalFeature ui:resize , ui:touch , ui:idleInterface ;\n";
        plugin += "\tlv2:extensionData ui:idleInterface , ui:resize .\n\n";
    }
    // Older bundles' presets and sessions name a factory preset by its program index in the state.
    plugin += "<" + u + lv2ports::programSuffix
              + ">\n\ta rdf:Property ;\n\trdfs:label \"program\" ;\n\trdfs:comment \"The index of the factory "
                "preset that the state loads.\" ;\n\trdfs:range xsd:int .\n";

    // writeFile stands left of && so that it runs even after an earlier failure: all three files
    // are attempted, and ok stays false once it is.
    ok = writeFile (bundle.getChildFile ("manifest.ttl"), manifest) && ok;
    ok = writeFile (bundle.getChildFile ("Morvane.ttl"), plugin) && ok;
    ok = writeFile (bundle.getChildFile ("presets.ttl"), std::string (prefixes) + presetText) && ok;

    // What the framework's writer used to leave: gone, so hosts read only this description.
    for (const auto* old : { "dsp.ttl", "ui.ttl", "about.ttl", "program.ttl" })
        bundle.getChildFile (old).deleteFile();

    return ok ? 0 : 1;
}
