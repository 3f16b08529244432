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
    std::string quoted = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\')
            quoted += '\\';
        quoted += *c;
    }
    return quoted + "\"";
}

std::string bankScalePoints()
{
    std::string points;
    for (int bank = 0; bank < tonvex_bank_count(); ++bank) {
        points += bank == 0 ? "        lv2:scalePoint [ rdfs:label " : " ,\n            [ rdfs:label ";
        points += literal(tonvex_bank_name(bank)) + " ; rdf:value " + std::to_string(bank) + " ]";
    }
    return points + " ;\n";
}

std::string description()
{
    std::string t;
    t += "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n";
    t += "@prefix doap: <http://usefulinc.com/ns/doap#> .\n";
    t += "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    t += "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n";
    t += "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n";
    t += "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    t += "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n";
    t += "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";
    t += "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n";
    t += "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n\n";
    t += std::string("<") + PluginUri + ">\n";
    t += "    a lv2:Plugin , lv2:InstrumentPlugin ;\n";
    t += "    doap:name \"tonvex\" ;\n";
    t += "    lv2:minorVersion " + std::to_string(TONVEX_VERSION_MINOR) + " ;\n";
    t += "    lv2:microVersion " + std::to_string(TONVEX_VERSION_PATCH) + " ;\n";
    t += "    rdfs:comment \"MIDI played on an emulated OPL3 through tonvex's 52 FM banks and voice allocation: the "
         "same instrument as the tonvex player and its library's synth.\" ;\n";
    t += "    lv2:requiredFeature urid:map , work:schedule ;\n";
    t += "    lv2:optionalFeature lv2:hardRTCapable , log:log ;\n";
    t += "    lv2:extensionData work:interface ;\n";
    t += "    lv2:port [\n";
    t += "        a lv2:InputPort , atom:AtomPort ;\n";
    t += "        atom:bufferType atom:Sequence ;\n";
    t += "        atom:supports midi:MidiEvent ;\n";
    t += "        lv2:designation lv2:control ;\n";
    t += "        lv2:index " + std::to_string(MidiInPort) + " ;\n";
    t += "        lv2:symbol \"midi_in\" ;\n";
    t += "        lv2:name \"MIDI in\" ;\n";
    t += "        rdfs:comment \"MIDI events, played at their frames. A System Reset (FF) starts the instrument "
         "afresh at its frame: the chip reset, every channel as at the start.\"\n";
    t += "    ] , [\n";
    t += "        a lv2:OutputPort , lv2:AudioPort ;\n";
    t += "        lv2:index " + std::to_string(LeftOutPort) + " ;\n";
    t += "        lv2:symbol \"out_left\" ;\n";
    t += "        lv2:name \"Left\"\n";
    t += "    ] , [\n";
    t += "        a lv2:OutputPort , lv2:AudioPort ;\n";
    t += "        lv2:index " + std::to_string(RightOutPort) + " ;\n";
    t += "        lv2:symbol \"out_right\" ;\n";
    t += "        lv2:name \"Right\"\n";
    t += "    ] , [\n";
    t += "        a lv2:InputPort , lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(BankPort) + " ;\n";
    t += "        lv2:symbol \"bank\" ;\n";
    t += "        lv2:name \"Bank\" ;\n";
    t += "        rdfs:comment \"The FM bank. A change silences the notes and sets the chip up again between blocks; "
         "each channel keeps its program and controllers.\" ;\n";
    t += "        lv2:default 0 ;\n";
    t += "        lv2:minimum 0 ;\n";
    t += "        lv2:maximum " + std::to_string(tonvex_bank_count() - 1) + " ;\n";
    t += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
    t += bankScalePoints();
    t += "    ] , [\n";
    t += "        a lv2:InputPort , lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(FourOpPort) + " ;\n";
    t += "        lv2:symbol \"four_op\" ;\n";
    t += "        lv2:name \"Four-op channels\" ;\n";
    t += "        rdfs:comment \"Joined pairs of FM channels for four-operator instruments, 0 to 6, or -1 for the "
         "bank's own choice. A count on which the bank would be nearly silent plays as -1. A change takes effect "
         "as a change of bank does.\" ;\n";
    t += "        lv2:default -1 ;\n";
    t += "        lv2:minimum -1 ;\n";
    t += "        lv2:maximum " + std::to_string(MaxFourOpChannels) + " ;\n";
    t += "        lv2:portProperty lv2:integer ;\n";
    t += "        lv2:scalePoint [ rdfs:label \"the bank's choice\" ; rdf:value -1 ]\n";
    t += "    ] , [\n";
    t += "        a lv2:InputPort , lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(EmulatorPort) + " ;\n";
    t += "        lv2:symbol \"emulator\" ;\n";
    t += "        lv2:name \"Emulator\" ;\n";
    t += "        rdfs:comment \"The OPL3 emulator. Only the Nuked core is offered here: the faster DOSBox-derived "
         "core of adplug keeps its working state at file scope, shared by every instance in the host, so "
         "instances would wait for each other in the audio thread.\" ;\n";
    t += "        lv2:default 0 ;\n";
    t += "        lv2:minimum 0 ;\n";
    t += "        lv2:maximum 0 ;\n";
    t += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
    t += "        lv2:scalePoint [ rdfs:label \"Nuked OPL3\" ; rdf:value 0 ]\n";
    t += "    ] , [\n";
    t += "        a lv2:InputPort , lv2:ControlPort ;\n";
    t += "        lv2:index " + std::to_string(GainPort) + " ;\n";
    t += "        lv2:symbol \"gain\" ;\n";
    t += "        lv2:name \"Gain\" ;\n";
    t += "        rdfs:comment \"Output level; at 0 dB a full-scale 16-bit sample of the chip is 1.0.\" ;\n";
    t += "        lv2:default 0 ;\n";
    t += "        lv2:minimum " + std::to_string(static_cast<int>(MinGainDb)) + " ;\n";
    t += "        lv2:maximum " + std::to_string(static_cast<int>(MaxGainDb)) + " ;\n";
    t += "        units:unit units:db\n";
    t += "    ] .\n";
    return t;
}

} // namespace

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
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
