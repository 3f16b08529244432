/*
 * Receives MIDI on an ALSA sequencer port and passes its bytes into a ring from a thread of its
 * own. open creates the client and the port and sizes the decoding buffer, and start launches run,
 * which waits for events, decodes them and hands the bytes over. stop raises a flag and joins the
 * thread; the destructor does so before closing the sequencer, which the thread still uses.
 */
#include "platform/linux/midi/AlsaSequencerInput.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <unistd.h>

#include "platform/desktop/midi/MidiInputThread.h"

namespace {

constexpr int PollMs = 100;  // how soon a stop is noticed

// ALSA prints its own complaints on stderr: the program says what matters in one line.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

} // namespace

bool AlsaSequencerInput::sequencerPresent()
{
    return access(SequencerDevice, F_OK) == 0;
}

std::string AlsaSequencerInput::missingSequencerError()
{
    return std::string("no ALSA sequencer (") + SequencerDevice +
           " is missing): load it with 'modprobe snd-seq', or use --input=jack or --input=FILE";
}

std::unique_ptr<AlsaSequencerInput> AlsaSequencerInput::open(const std::string& name, std::string& error)
{
    if (!sequencerPresent()) {
        error = missingSequencerError();
        return nullptr;
    }
    snd_lib_error_set_handler(quietAlsa);
    auto input = std::make_unique<AlsaSequencerInput>();
    if (snd_seq_open(&input->seq, "default", SND_SEQ_OPEN_INPUT, 0) < 0) {
        // The destructor closes any sequencer that is not null, so a failed open must leave null
        // here.
        input->seq = nullptr;
        error = std::string("cannot open the ALSA sequencer ") + SequencerDevice;
        return nullptr;
    }
    snd_seq_set_client_name(input->seq, name.c_str());
    // The first capability lets other clients send to the port, the second lets them subscribe to
    // it, as aconnect does.
    input->port = snd_seq_create_simple_port(input->seq, (name + " MIDI in").c_str(),
                                             SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                                                 SND_SEQ_PORT_TYPE_APPLICATION);
    if (input->port < 0) {
        error = "cannot create the ALSA sequencer port";
        return nullptr;
    }
    input->message.resize(AlsaEventBytes::LongestMessage);
    return input;
}

AlsaSequencerInput::~AlsaSequencerInput()
{
    stop();
    if (seq)
        snd_seq_close(seq);
}

bool AlsaSequencerInput::connectSource(const std::string& source, std::string& error)
{
    snd_seq_addr_t address;
    if (snd_seq_parse_address(seq, &address, source.c_str()) < 0 ||
        snd_seq_connect_from(seq, port, address.client, address.port) < 0) {
        error = "cannot connect the ALSA sequencer port '" + source + "' to " + this->address();
        return false;
    }
    return true;
}

std::string AlsaSequencerInput::address() const
{
    return std::to_string(snd_seq_client_id(seq)) + ":" + std::to_string(port);
}

void AlsaSequencerInput::start(SpscRing<uint8_t>& ring)
{
    // The thread holds a reference to the ring, so the ring must live until stop returns. Starting
    // again over a thread not yet joined would terminate the program.
    reader = std::thread([this, &ring] { run(ring); });
}

void AlsaSequencerInput::stop()
{
    // May be called more than once or without a start: joinable is false then and only the flag is
    // set.
    stopping.store(true, std::memory_order_release);
    if (reader.joinable())
        reader.join();
}

void AlsaSequencerInput::run(SpscRing<uint8_t>& ring)
{
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(count > 0 ? static_cast<size_t>(count) : 0);
    snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    // Without this the inner loop would sleep in snd_seq_event_input once the queue is empty,
    // where the stop flag is not looked at.
    snd_seq_nonblock(seq, 1);
    while (!stopping.load(std::memory_order_acquire)) {
        // A timeout or an interrupted wait leads back to the stop flag, so it is checked about
        // every 100 ms even when no events come.
        if (::poll(fds.data(), fds.size(), PollMs) <= 0)
            continue;
        snd_seq_event_t* event = nullptr;
        while (snd_seq_event_input(seq, &event) >= 0 && event) {
            const size_t n = bytes.decode(*event, message.data());
            if (n > 0 && !handOver(ring, message.data(), n, stopping))
                return;
        }
    }
}
