// Writes the plugin's Turtle description: its ports, with the built-in banks' names as the
// bank control's scale points, so that the file always lists the banks the plugin plays.
//   tonvex-lv2-turtle OUTPUT.ttl
#include <cstdio>
#include <string>

#include "lv2/PluginPorts.h"
#include "tonvex/tonvex.h"

namespace {

// A Turtle string literal: quotes and backslashes escaped.
std::string literal(const char* text)
{
    // The result carries its own quotes, so callers add none. A backslash goes in front of each
    // quote or backslash: a"b becomes "a\"b". Line breaks pass through unchanged, and Turtle does
    // not allow them in this kind of literal, so the text must have none.
    std::string quoted = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    return quoted + "\"";
}

// A scale point per bank, named as the program lists it.
std::string bankScalePoints()
{
    std::string points;
    for (int bank = 0; bank < tonvex_bank_count(); ++bank) {
        // The separator goes before each point but the first, so the list has no comma at its end.
        // The value is the bank's index, the number that choiceFromControls expects from the bank
        // port.
        points += bank == 0 ? "[ rdfs:label " : " ,\n            [ rdfs:label ";
        points += literal(tonvex_bank_name(bank)) + " ; rdf:value " + std::to_string(bank) + " ]";
    }
    return points;
}

// What controlPort writes for one control. The comment is plain text and gets escaped. The symbol
// and name are put between quotes as they are, and the properties, scale points and unit are
// Turtle already, so a mistake in them goes straight into the file.
struct ControlPort {
    PluginPort index;
    const char* symbol;
    const char* name;
    std::string comment;
    // Whole numbers, so a limit with a fraction would lose it on the way into the file.
    int defaultValue, minimum, maximum;
    const char* properties;  // after lv2:portProperty, or null
    std::string scalePoints; // after lv2:scalePoint, or empty
    const char* unit;        // after units:unit, or null
};

// Leaves the port's description open, without a semicolon after the name: whoever appends a
// property starts it with one. The index comes from the enum that connectPort switches on, so the
// file and the plugin number the ports alike.
std::string portHead(const char* classes, PluginPort index, const char* symbol, const char* name)
{
    return std::string("        a ") + classes + " ;\n        lv2:index " + std::to_string(index) +
           " ;\n        lv2:symbol \"" + symbol + "\" ;\n        lv2:name \"" + name + "\"";
}

// Each property brings the semicolon that parts it from the one before. An optional one can
// therefore be left out without leaving a stray separator: a port with no properties, points or
// unit simply ends after its maximum.
std::string controlPort(const ControlPort& port)
{
    std::string t = portHead("lv2:InputPort , lv2:ControlPort", port.index, port.symbol, port.name);
    t += " ;\n        rdfs:comment " + literal(port.comment.c_str());
    t += " ;\n        lv2:default " + std::to_string(port.defaultValue);
    t += " ;\n        lv2:minimum " + std::to_string(port.minimum);
    t += " ;\n        lv2:maximum " + std::to_string(port.maximum);
    if (port.properties)
        t += std::string(" ;\n        lv2:portProperty ") + port.properties;
    if (!port.scalePoints.empty())
        t += " ;\n        lv2:scalePoint " + port.scalePoints;
    if (port.unit)
        t += std::string(" ;\n        units:unit ") + port.unit;
    return t + "\n";
}

std::string description()
{
    // The ranges are those the plugin itself holds the values to: the bank from 0 to the count
    // less 1, the four-op count from -1 to 6, the gain from -60 to 12 dB. Change them together, or
    // a host offers values that play as others.
    const ControlPort controls[] = {
        {BankPort, "bank", "Bank",
         "The FM bank. A change silences the notes and sets the chip up again between blocks; each channel keeps its "
         "program and controllers.",
         0, 0, tonvex_bank_count() - 1, "lv2:integer , lv2:enumeration", bankScalePoints(), nullptr},
        {FourOpPort, "four_op", "Four-op channels",
         "Joined pairs of FM channels for four-operator instruments, 0 to 6, or -1 for the bank's own choice. A count "
         "on which the bank would be nearly silent plays as -1. A change takes effect as a change of bank does.",
         -1, -1, MaxFourOpChannels, "lv2:integer", "[ rdfs:label \"the bank's choice\" ; rdf:value -1 ]", nullptr},
        {EmulatorPort, "emulator", "Emulator",
         "The OPL3 emulator. Only Nuked OPL3's exact sound, computed by tonvex's own core, is offered here: the "
         "faster DOSBox-derived core of adplug keeps its working state at file scope, shared by every instance in "
         "the host, so instances would wait for each other in the audio thread.",
         0, 0, 0, "lv2:integer , lv2:enumeration", "[ rdfs:label \"Nuked OPL3\" ; rdf:value 0 ]", nullptr},
        {GainPort, "gain", "Gain", "Output level; at 0 dB a full-scale 16-bit sample of the chip is 1.0.", 0,
         static_cast<int>(MinGainDb), static_cast<int>(MaxGainDb), nullptr, "", "units:db"},
    };
    std::string t;
    // A prefix must be declared here before a name below can use it; without it, a Turtle parser
    // rejects the file.
    for (const char* prefix :
         {"atom: <http://lv2plug.in/ns/ext/atom#>", "doap: <http://usefulinc.com/ns/doap#>",
          "log: <http://lv2plug.in/ns/ext/log#>", "lv2: <http://lv2plug.in/ns/lv2core#>",
          "midi: <http://lv2plug.in/ns/ext/midi#>", "rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#>",
          "rdfs: <http://www.w3.org/2000/01/rdf-schema#>", "units: <http://lv2plug.in/ns/extensions/units#>",
          "urid: <http://lv2plug.in/ns/ext/urid#>", "work: <http://lv2plug.in/ns/ext/worker#>"})
        t += std::string("@prefix ") + prefix + " .\n";
    t += std::string("\n<") + PluginUri + ">\n";
    t += "    a lv2:Plugin , lv2:InstrumentPlugin ;\n";
    t += "    doap:name \"tonvex\" ;\n";
    t += "    doap:license <http://spdx.org/licenses/LGPL-2.1-or-later> ;\n";
    t += "    lv2:minorVersion " + std::to_string(TONVEX_VERSION_MINOR) + " ;\n";
    t += "    lv2:microVersion " + std::to_string(TONVEX_VERSION_PATCH) + " ;\n";
    t += "    rdfs:comment \"MIDI played on an emulated OPL3 through tonvex's 52 FM banks and voice allocation: the "
         "same instrument as the tonvex player and its library's synth.\" ;\n";
    // These lists mirror instantiate, which refuses to start without the map and the scheduler but
    // accepts a missing log.
    t += "    lv2:requiredFeature urid:map , work:schedule ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable , log:log ;\n";
    t += "    lv2:extensionData work:interface ;\n";
    // The ports form one list of bracketed nodes. Each later port first closes the node before it
    // and opens its own, and the return line closes the last one.
    t += "    lv2:port [\n";
    t += portHead("lv2:InputPort , atom:AtomPort", MidiInPort, "midi_in", "MIDI in");
    t += " ;\n        atom:bufferType atom:Sequence ;\n        atom:supports midi:MidiEvent ;\n";
    t += "        lv2:designation lv2:control ;\n";
    t += "        rdfs:comment \"MIDI events, played at their frames. A System Reset (FF) starts the instrument "
         "afresh at its frame: the chip reset, every channel as at the start.\"\n";
    t += "    ] , [\n" + portHead("lv2:OutputPort , lv2:AudioPort", LeftOutPort, "out_left", "Left") + "\n";
    t += "    ] , [\n" + portHead("lv2:OutputPort , lv2:AudioPort", RightOutPort, "out_right", "Right") + "\n";
    for (const ControlPort& port : controls)
        t += "    ] , [\n" + controlPort(port);
    return t + "    ] .\n";
}

} // namespace

// Exit status 2 means wrong usage and 1 a file that could not be opened or written, so a build
// step can stop on either.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tonvex-lv2-turtle OUTPUT.ttl\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const std::string text = description();
    // A short write is only noted here, so that the file is still closed below.
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose comes first in the test, so it runs whatever fwrite returned. It also flushes the
    // buffer, so a full disk may show only now.
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
