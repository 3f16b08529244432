// The synth program's parts on their own: the command line, the engine between the threads, the
// ALSA events' bytes and the status line.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <algorithm>

#include "platform/linux/midi/AlsaEventBytes.h"
#include "synth/SynthEngine.h"
#include "synth/SynthOptions.h"
#include "synth/SynthView.h"

namespace {

TEST(SynthOptions, ReadsEveryOption)
{
    // An option given twice adds up rather than replacing: both `--connect` values are kept, in
    // the order given.
    const ParsedSynthCommandLine parsed = parseSynthCommandLine(
        {"--input=/dev/midi1", "--output=none", "--name=opl", "--connect=a:0", "--connect=b:1", "--bank=12",
         "--four-op=3", "--emulator=fast", "--rate=48000", "--latency=20", "--wav=a.wav", "--opl-log=a.log",
         "--dro=a.dro", "--vgm=a.vgm"});
    ASSERT_EQ(parsed.outcome, ParsedSynthCommandLine::Outcome::Run);
    const SynthOptions& o = parsed.options;
    EXPECT_EQ(o.input, SynthOptions::Input::Raw);
    EXPECT_EQ(o.rawPath, "/dev/midi1");
    EXPECT_EQ(o.output, SynthOptions::Output::None);
    EXPECT_EQ(o.name, "opl");
    EXPECT_EQ(o.connect, (std::vector<std::string>{"a:0", "b:1"}));
    EXPECT_EQ(o.bank, 12);
    EXPECT_EQ(o.fourOpChannels, 3);
    EXPECT_EQ(o.emulator, EmulatorChoice::Fast);
    EXPECT_EQ(o.sampleRateHz, 48000u);
    EXPECT_TRUE(o.rateGiven);
    EXPECT_EQ(o.latencyMs, 20u);
    // One comparison covers four fields: the names join in a fixed order, so two options stored in
    // each other's place would change the text.
    EXPECT_EQ(o.wavFile + o.oplLogFile + o.droFile + o.vgmFile, "a.wava.loga.droa.vgm");

    // The default four-op count is -1 because 0 is a count the user may ask for, as the silent
    // bank test does.
    const SynthOptions defaults = parseSynthCommandLine({}).options;
    EXPECT_EQ(defaults.input, SynthOptions::Input::Default);
    EXPECT_EQ(defaults.output, SynthOptions::Output::Default);
    EXPECT_EQ(defaults.name, "tonvex");
    EXPECT_EQ(defaults.fourOpChannels, -1);
    EXPECT_EQ(defaults.emulator, EmulatorChoice::Nuked);
    EXPECT_EQ(parseSynthCommandLine({"--emulator=nuked-reference"}).options.emulator, EmulatorChoice::NukedReference);
    EXPECT_EQ(parseSynthCommandLine({"--input=-"}).options.rawPath, "-");
    EXPECT_EQ(parseSynthCommandLine({"--input=jack"}).options.input, SynthOptions::Input::Jack);
    EXPECT_EQ(parseSynthCommandLine({"--input=alsa"}).options.input, SynthOptions::Input::Alsa);
}

TEST(SynthOptions, RefusesWhatItCannotTake)
{
    // The numbers lie one step outside their ranges, such as 7999 and 192001 for the rate.
    // Emulator names must match whole and in case. A name may hold no colon, which JACK puts
    // between client and port, and no control characters. Each string is parsed alone, so a
    // refusal can only be its own.
    for (const char* bad : {"--bank=52", "--bank=-1", "--four-op=7", "--rate=7999", "--rate=192001", "--latency=9",
                            "--latency=501", "--output=alsa", "--emulator=opl", "--emulator=",
                            "--emulator=Nuked", "--emulator=nuked-ref", "--emulator", "--name=", "--name=a:b",
                            "--name=\x1b[2J", "--input=", "--wav=", "--fast", "--help=1", "song.mid", "-"}) {
        const ParsedSynthCommandLine parsed = parseSynthCommandLine({bad});
        EXPECT_EQ(parsed.outcome, ParsedSynthCommandLine::Outcome::Refused) << bad;
        EXPECT_FALSE(parsed.text.empty()) << bad;
    }
}

// Plays both sides of the engine in one thread: `render` acts as the audio side and then empties
// the capture queues, so that `writes` and `samples` hold everything captured up to that block.
// The settings are built in a lambda because the engine takes them at construction.
struct EngineRig {
    explicit EngineRig(bool captures = true)
        : engine([captures] {
              SynthEngineSettings settings;
              settings.captureWrites = captures;
              settings.captureFrames = captures;
              return settings;
          }())
    {
    }
    // One block, and what the captures hold of it.
    void render(size_t frames, std::vector<SynthEngine::TimedEvent> events = {})
    {
        std::vector<int16_t> block(2 * frames);
        // Event frames count from the start of this block, while captured writes carry frames
        // counted from the engine's first block.
        engine.render(block.data(), frames, events.data(), events.size());
        CapturedWrite w;
        while (engine.writes.pop(&w, 1))
            writes.push_back(w);
        int16_t s;
        while (engine.samples.pop(&s, 1))
            samples.push_back(s);
    }
    SynthEngine engine;
    std::vector<CapturedWrite> writes;
    std::vector<int16_t> samples;
};

bool isKeyOn(const CapturedWrite& w)
{
    // The mask drops the register set, so 0x0B0 and 0x1B0 both count as channel registers. The
    // range ends at 0xB8 to leave out 0xBD, which is no channel's. A write of 0x31 to 0x1B3 is a
    // key-on: 0xB3 is in range and bit 0x20 is set.
    return (w.reg & 0xFF) >= 0xB0 && (w.reg & 0xFF) <= 0xB8 && (w.value & 0x20);
}

TEST(SynthEngine, ABankChangeSetsTheChipUpAgainBetweenBlocks)
{
    EngineRig rig;
    rig.render(256);  // no synth yet: silence, nothing captured
    EXPECT_TRUE(rig.writes.empty());
    ASSERT_EQ(rig.engine.prepareBank(0), TONVEX_OK);
    // The prepared synth still waits for a block to bring it in, so the engine has work left.
    EXPECT_FALSE(rig.engine.idle());
    rig.render(256);
    EXPECT_EQ(rig.engine.bank.load(), 0);
    // The chip's set-up comes first, at the frame where the synth came in.
    ASSERT_FALSE(rig.writes.empty());
    EXPECT_EQ(rig.writes.front().frame, 256u);
    EXPECT_EQ(rig.writes.front().reg, 0x004);
    const uint8_t note[] = {0x90, 60, 100};
    rig.render(4096, {{100, note, sizeof note}});
    const auto keyOn = std::find_if(rig.writes.begin(), rig.writes.end(), isKeyOn);
    ASSERT_NE(keyOn, rig.writes.end());
    EXPECT_GE(keyOn->frame, 512u + 100);
    // An iteration of 627 / 1193182 s is about 23.2 frames at 44100 Hz, so one starts within 24
    // frames of the event: from 612 up to 635.
    EXPECT_LT(keyOn->frame, 512u + 100 + 24);

    // Emptied so that a write to 0x104 found below can only come from the new synth's set-up.
    rig.writes.clear();
    ASSERT_EQ(rig.engine.prepareBank(8), TONVEX_OK);  // a four-op bank
    rig.render(256);
    EXPECT_EQ(rig.engine.bank.load(), 8);
    // 0x104 is the OPL3 register that joins channels into four-op pairs; a value other than 0
    // means at least one pair is joined.
    const auto fourOp = std::find_if(rig.writes.begin(), rig.writes.end(),
                                     [](const CapturedWrite& w) { return w.reg == 0x104; });
    ASSERT_NE(fourOp, rig.writes.end());
    EXPECT_EQ(fourOp->frame, 512u + 4096);
    EXPECT_NE(fourOp->value, 0);
    // The old synth waits for the main thread to close it; a later bank waits for that.
    ASSERT_EQ(rig.engine.prepareBank(9), TONVEX_OK);
    rig.render(256);
    EXPECT_EQ(rig.engine.bank.load(), 8);
    // Takes away the bank 0 synth, which makes room for the bank 8 synth to retire in the next
    // block.
    rig.engine.collect();
    rig.render(256);
    EXPECT_EQ(rig.engine.bank.load(), 9);
    EXPECT_EQ(rig.engine.lostCaptures.load(), 0u);
    EXPECT_EQ(rig.samples.size(), 2u * (256 * 5 + 4096));  // silence before the first synth too
}

TEST(SynthEngine, InputBytesPlayAsTheyArriveAndAllSoundOffSilences)
{
    EngineRig rig;
    ASSERT_EQ(rig.engine.prepareBank(0), TONVEX_OK);
    rig.render(256);
    const uint8_t bytes[] = {0xC0, 48, 0x90, 60, 127};
    ASSERT_EQ(rig.engine.input.push(bytes, sizeof bytes), sizeof bytes);
    // Drops the chip's set-up, so the key-on looked for below comes from the pushed bytes.
    rig.writes.clear();
    rig.render(256);
    EXPECT_TRUE(rig.engine.idle());
    ASSERT_TRUE(std::any_of(rig.writes.begin(), rig.writes.end(), isKeyOn));
    rig.render(22050);
    const auto peakOfLast = [&rig](size_t frames) {
        int peak = 0;
        // Two samples make a frame: the last 2205 frames are the last 4410 samples.
        for (size_t i = rig.samples.size() - 2 * frames; i < rig.samples.size(); ++i)
            peak = std::max(peak, std::abs(int{rig.samples[i]}));
        return peak;
    };
    EXPECT_GT(peakOfLast(2205), 300);
    rig.engine.requestAllSoundOff();
    // This short block carries out the request; the peak is taken only from the block after it, so
    // the cut itself is not measured. The note was never released, so only the request can have
    // silenced it.
    rig.render(256);
    rig.render(2205);
    EXPECT_LT(peakOfLast(2205), 50);
    // By now 25023 frames are rendered, so the last loud one must lie before frame 22818, where
    // the final block starts.
    EXPECT_LT(rig.engine.lastLoudFrame.load(), rig.engine.framesRendered.load() - 2205);
}

TEST(SynthEngine, ASilentBankIsRefused)
{
    SynthEngineSettings settings;
    settings.fourOpChannels = 0;
    SynthEngine engine(settings);
    EXPECT_EQ(engine.prepareBank(8), TONVEX_ESILENT);
    // A refused bank leaves nothing waiting for the renderer, unlike the accepted one in the bank
    // change test.
    EXPECT_TRUE(engine.idle());
}

// Zeroed, so a field the test does not set, such as the bend's channel, is 0.
snd_seq_event_t event(unsigned char type)
{
    snd_seq_event_t e{};
    e.type = type;
    return e;
}

TEST(AlsaEventBytes, SequencerEventsBecomeTheirMidiBytes)
{
    AlsaEventBytes bytes;
    std::vector<uint8_t> out(AlsaEventBytes::LongestMessage);
    // `decode` fills `out` and returns the length, which ends the copied range; 0 gives an empty
    // vector. All events go through the one decoder, so state kept between them would show.
    const auto decoded = [&](const snd_seq_event_t& e) {
        return std::vector<uint8_t>(out.begin(), out.begin() + bytes.decode(e, out.data()));
    };
    snd_seq_event_t on = event(SND_SEQ_EVENT_NOTEON);
    on.data.note = {3, 60, 100, 0, 0};
    snd_seq_event_t again = on;
    again.data.note.note = 62;
    snd_seq_event_t controller = event(SND_SEQ_EVENT_CONTROLLER);
    controller.data.control.channel = 1;
    controller.data.control.param = 7;
    controller.data.control.value = 90;
    snd_seq_event_t program = event(SND_SEQ_EVENT_PGMCHANGE);
    program.data.control.channel = 9;
    program.data.control.value = 40;
    snd_seq_event_t bend = event(SND_SEQ_EVENT_PITCHBEND);
    // ALSA counts bend from -8192 to 8191 around 0, MIDI from 0 to 16383. 8191 + 8192 = 16383,
    // sent low seven bits first as 0x7F, 0x7F.
    bend.data.control.value = 8191;
    uint8_t reset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    snd_seq_event_t sysex = event(SND_SEQ_EVENT_SYSEX);
    // The event only points at `reset`, which must therefore outlive the decoding.
    snd_seq_ev_set_sysex(&sysex, sizeof reset, reset);
    snd_seq_event_t clock = event(SND_SEQ_EVENT_CLOCK);
    snd_seq_event_t port = event(SND_SEQ_EVENT_PORT_SUBSCRIBED);

    EXPECT_EQ(decoded(on), (std::vector<uint8_t>{0x93, 60, 100}));
    // Running status would have shortened this one to 62, 100.
    EXPECT_EQ(decoded(again), (std::vector<uint8_t>{0x93, 62, 100}));  // each with its status
    EXPECT_EQ(decoded(controller), (std::vector<uint8_t>{0xB1, 7, 90}));
    EXPECT_EQ(decoded(program), (std::vector<uint8_t>{0xC9, 40}));
    EXPECT_EQ(decoded(bend), (std::vector<uint8_t>{0xE0, 0x7F, 0x7F}));
    EXPECT_EQ(decoded(sysex), std::vector<uint8_t>(reset, reset + sizeof reset));
    EXPECT_EQ(decoded(clock), (std::vector<uint8_t>{0xF8}));
    // A subscription is the sequencer's own news and has no MIDI form.
    EXPECT_TRUE(decoded(port).empty());
}

TEST(SynthStatus, FitsARowAndShowsNothingThatActsOnTheTerminal)
{
    SynthStatus status;
    status.bank = 8;
    // The escape character becomes a question mark; the rest of the sequence is then plain text
    // and stays.
    status.input = "/tmp/\x1b[2Jmidi";
    status.output = "jack";
    status.latencyMs = 5.8;
    status.stalls = 2;
    status.lost = 3;
    const std::string line = synthStatusLine(status);
    EXPECT_EQ(line.size(), 80u);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix;
    // what follows it is left open.
    EXPECT_EQ(line.rfind("bank 8 | in /tmp/?[2Jmidi | out jack 5.8 ms | stalls 2 | lost 3 | ", 0), 0u);
    status.notice = "bank 9: refused";
    EXPECT_EQ(synthStatusLine(status).rfind("bank 9: refused   ", 0), 0u);
}

} // namespace
