/*
 * Implements C-style file streams on DOS handle calls. Data and paths pass through one shared
 * transfer buffer that DOS can reach, so each request must be finished before the next one fills
 * it. A stream's single buffer holds either read-ahead or unwritten output, as its mode tells, and
 * changing direction first settles what is there. Failures leave an errno value in lastError, and
 * failed transfers also mark the stream.
 */
#include "platform/dos/runtime/DosFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos/runtime/ErrorTexts.h"

namespace dosrt {

namespace {

constexpr uint8_t DosFunctions = 0x21;
constexpr uint8_t CreateFile = 0x3C;
constexpr uint8_t OpenFile = 0x3D;
constexpr uint8_t CloseFile = 0x3E;
constexpr uint8_t ReadFile = 0x3F;
constexpr uint8_t WriteFile = 0x40;
constexpr uint8_t DeleteFile = 0x41;
constexpr uint8_t MoveFilePointer = 0x42;
constexpr uint8_t DeviceControl = 0x44;
constexpr uint8_t DeviceInformation = 0x00;
constexpr uint32_t CharacterDeviceBit = 0x80;
constexpr uint8_t OpenForReading = 0;
constexpr uint8_t OpenForWriting = 1;
constexpr uint8_t OpenForBoth = 2;
// A read or write moves at most this much at once (CX is 16 bits).
constexpr uint32_t LargestTransfer = 0x8000;

// The function goes in AH and the subfunction in AL: opening for both gives 0x3D02. The zeros
// elsewhere count too: DX 0 is the start of the transfer segment, and CX 0 creates a file with
// ordinary attributes.
DosRegisters requestFor(uint8_t function, uint8_t subfunction = 0)
{
    DosRegisters registers{};
    registers.eax = static_cast<uint32_t>(function) << 8 | subfunction;
    return registers;
}

} // namespace

// Marks the slots free without closing anything, so it belongs before the first open.
void StreamTable::initialize(const DosCalls& calls)
{
    dos = calls;
    lastError = 0;
    for (Stream& stream : streams)
        stream.open = false;
    // DOS starts a program with these handles already open: input, output and errors. Whether
    // output is a screen or a file is asked at the first write; errors go out unbuffered.
    for (int handle = 0; handle < 3; ++handle) {
        Stream& stream = streams[handle];
        stream = Stream{};
        stream.open = true;
        stream.handle = handle;
        stream.canRead = handle == 0;
        stream.canWrite = handle != 0;
        stream.askIfDevice = handle == 1;
        stream.unbuffered = handle == 2;
    }
}

uint32_t StreamTable::transferLimit() const
{
    return dos.transferSize < LargestTransfer ? dos.transferSize : LargestTransfer;
}

bool StreamTable::call(DosRegisters& registers)
{
    // DOS reports failure in the carry flag with the code in AX. On success lastError keeps its
    // old value, so it means something only after a failure.
    registers.flags = 0;
    dos.interrupt(DosFunctions, &registers);
    if ((registers.flags & DosCarryFlag) == 0)
        return true;
    lastError = errnoOfDosError(registers.eax & 0xFFFF);
    return false;
}

bool StreamTable::putPath(const char* path)
{
    const size_t length = std::strlen(path);
    if (length == 0) {
        lastError = ENOENT;
        return false;
    }
    // The ending zero needs room too: a path of 127 characters takes 128 bytes.
    if (length + 1 > dos.transferSize) {
        lastError = ENAMETOOLONG;
        return false;
    }
    std::memcpy(dos.transfer, path, length + 1);
    return true;
}

// The first letter of the mode decides the kind, '+' and 'x' are looked for anywhere, and other
// letters such as 'b' change nothing.
Stream* StreamTable::open(const char* path, const char* mode)
{
    const char kind = mode[0];
    const bool both = std::strchr(mode, '+') != nullptr;
    const bool exclusive = std::strchr(mode, 'x') != nullptr;
    if (kind != 'r' && kind != 'w' && kind != 'a') {
        lastError = EINVAL;
        return nullptr;
    }
    Stream* stream = nullptr;
    // The first three slots stay with the standard streams. The slot found is not marked open
    // until DOS has given a handle, so a failure on the way leaves it free.
    for (int i = 3; i < Capacity && !stream; ++i)
        if (!streams[i].open)
            stream = &streams[i];
    if (!stream) {
        lastError = EMFILE;
        return nullptr;
    }
    if (!putPath(path))
        return nullptr;

    // Both helpers expect the path to be in the transfer buffer already.
    auto openExisting = [&](uint8_t access, uint32_t& handle) {
        DosRegisters registers = requestFor(OpenFile, access);
        registers.ds = dos.transferSegment;
        if (!call(registers))
            return false;
        handle = registers.eax & 0xFFFF;
        return true;
    };
    auto create = [&](uint32_t& handle) {
        DosRegisters registers = requestFor(CreateFile);
        registers.ds = dos.transferSegment;
        if (!call(registers))
            return false;
        handle = registers.eax & 0xFFFF;
        return true;
    };

    uint32_t handle = 0;
    if (kind == 'r') {
        if (!openExisting(both ? OpenForBoth : OpenForReading, handle))
            return nullptr;
    } else if (kind == 'w') {
        // Creating would empty an existing file, so an exclusive open first tries to open it. If
        // that works, the file exists and the trial handle is given back.
        if (exclusive && openExisting(OpenForReading, handle)) {
            DosRegisters registers = requestFor(CloseFile);
            registers.ebx = handle;
            call(registers);
            // Set after the close, whose own failure would otherwise replace it.
            lastError = EEXIST;
            return nullptr;
        }
        // Creates the file or cuts an existing one to nothing. DOS opens it for reading and
        // writing, so "w+" needs no second call.
        if (!create(handle))
            return nullptr;
    } else if (!openExisting(both ? OpenForBoth : OpenForWriting, handle)) {
        // Appending creates a missing file; another error, such as denied access, is passed on.
        if (lastError != ENOENT || !putPath(path) || !create(handle))
            return nullptr;
    }
    *stream = Stream{};
    stream->open = true;
    stream->handle = static_cast<int>(handle);
    stream->canRead = kind == 'r' || both;
    stream->canWrite = kind != 'r' || both;
    // Nothing is moved yet: write goes to the end when it starts writing.
    stream->append = kind == 'a';
    return stream;
}

// With the full limit of 32768, 70000 bytes go out as 32768, 32768 and 4464. A failure in a later
// piece leaves the earlier ones written. Size 0 makes no call, which matters because DOS takes a
// write of 0 bytes as an order to cut the file at its position.
bool StreamTable::writeHandle(int handle, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const uint32_t piece = size < transferLimit() ? static_cast<uint32_t>(size) : transferLimit();
        std::memcpy(dos.transfer, data, piece);
        DosRegisters registers = requestFor(WriteFile);
        registers.ebx = static_cast<uint32_t>(handle);
        registers.ecx = piece;
        registers.ds = dos.transferSegment;
        if (!call(registers))
            return false;
        if ((registers.eax & 0xFFFF) < piece) {
            lastError = ENOSPC;  // DOS writes less when the disk is full
            return false;
        }
        data += piece;
        size -= piece;
    }
    return true;
}

bool StreamTable::isCharacterDevice(int handle)
{
    DosRegisters registers = requestFor(DeviceControl, DeviceInformation);
    registers.ebx = static_cast<uint32_t>(handle);
    // A failed query counts as a file, which leaves the stream fully buffered.
    return call(registers) && (registers.edx & CharacterDeviceBit) != 0;
}

// The C origins serve directly as DOS's methods 0, 1 and 2. The offset is split over CX and DX: -5
// is 0xFFFFFFFB, so CX gets 0xFFFF and DX 0xFFFB. The new position comes back in DX and AX.
bool StreamTable::seekHandle(int handle, int32_t offset, int origin, uint32_t& position)
{
    DosRegisters registers = requestFor(MoveFilePointer, static_cast<uint8_t>(origin));
    registers.ebx = static_cast<uint32_t>(handle);
    const uint32_t bits = static_cast<uint32_t>(offset);
    registers.ecx = bits >> 16;
    registers.edx = bits & 0xFFFF;
    if (!call(registers))
        return false;
    position = (registers.edx & 0xFFFF) << 16 | (registers.eax & 0xFFFF);
    return true;
}

// Buffered output is discarded even when writing it fails, so a later flush does not send it
// again; the error mark keeps the loss visible. The stream ends up idle, and a caller that goes on
// writing must set the mode again.
bool StreamTable::drainWrites(Stream* stream)
{
    bool written = true;
    if (stream->mode == Stream::Mode::Writing && stream->length > 0) {
        written = writeHandle(stream->handle, stream->buffer, stream->length);
        stream->error = stream->error || !written;
    }
    if (stream->mode == Stream::Mode::Writing) {
        stream->length = 0;
        stream->mode = Stream::Mode::Idle;
    }
    return written;
}

// The file's position goes back to the first byte read ahead but not handed out.
bool StreamTable::dropReadAhead(Stream* stream)
{
    bool moved = true;
    if (stream->mode == Stream::Mode::Reading) {
        // With 512 bytes buffered and 100 handed out, DOS stands 412 bytes too far and is moved
        // back by that much.
        const size_t unread = stream->length - stream->position;
        uint32_t position = 0;
        if (unread > 0)
            moved = seekHandle(stream->handle, -static_cast<int32_t>(unread), SEEK_CUR, position);
        stream->length = 0;
        stream->position = 0;
        stream->mode = Stream::Mode::Idle;
    }
    return moved;
}

// Returns the whole size or 0, with no partial count: after a failure some bytes may already be in
// the file.
size_t StreamTable::write(Stream* stream, const void* data, size_t size)
{
    if (!stream->canWrite) {
        lastError = EBADF;
        stream->error = true;
        return 0;
    }
    if (size == 0)
        return 0;
    // Asked once, so later writes skip the DOS call.
    if (stream->askIfDevice) {
        stream->askIfDevice = false;
        stream->lineBuffered = isCharacterDevice(stream->handle);
    }
    // Without the move back, new data would land after the read-ahead instead of where the caller
    // stopped reading.
    if (stream->mode == Stream::Mode::Reading && !dropReadAhead(stream)) {
        stream->error = true;
        return 0;
    }
    uint32_t position = 0;
    // The move to the end happens on entering the writing mode. Further writes follow on from
    // there, so they need no seek.
    if (stream->append && stream->mode != Stream::Mode::Writing &&
        !seekHandle(stream->handle, 0, SEEK_END, position)) {
        stream->error = true;
        return 0;
    }
    stream->mode = Stream::Mode::Writing;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Data as large as the buffer gains nothing from a copy. What is already buffered goes out
    // first, to keep the bytes in order.
    if (stream->unbuffered || size >= Stream::BufferSize) {
        if (!drainWrites(stream))
            return 0;
        // The drain left the stream idle; this restores the mode, so a following append does not
        // seek again.
        stream->mode = Stream::Mode::Writing;
        if (!writeHandle(stream->handle, bytes, size)) {
            stream->error = true;
            return 0;
        }
        return size;
    }
    size_t taken = 0;
    while (taken < size) {
        // With 10 bytes free and 25 to store, 10 go in, the full buffer is written out, and the
        // other 15 start it anew.
        size_t piece = Stream::BufferSize - stream->length;
        if (piece > size - taken)
            piece = size - taken;
        std::memcpy(stream->buffer + stream->length, bytes + taken, piece);
        stream->length += piece;
        taken += piece;
        if (stream->length == Stream::BufferSize) {
            if (!drainWrites(stream))
                return 0;
            stream->mode = Stream::Mode::Writing;
        }
    }
    // A newline anywhere in the data sends out everything buffered, including text after it.
    if (stream->lineBuffered && std::memchr(bytes, '\n', size) && !drainWrites(stream))
        return 0;
    return size;
}

// Gives out the read-ahead first and asks DOS when that is used up, until the request is met, the
// file ends or a call fails. The return value counts what arrived before that.
size_t StreamTable::read(Stream* stream, void* data, size_t size)
{
    if (!stream->canRead) {
        lastError = EBADF;
        stream->error = true;
        return 0;
    }
    // Pending output must reach the file first, or the read would start at the wrong position.
    if (stream->mode == Stream::Mode::Writing && !drainWrites(stream))
        return 0;
    stream->mode = Stream::Mode::Reading;
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        if (stream->position < stream->length) {
            size_t piece = stream->length - stream->position;
            if (piece > size - done)
                piece = size - done;
            std::memcpy(bytes + done, stream->buffer + stream->position, piece);
            stream->position += piece;
            done += piece;
            continue;
        }
        // Large reads go straight to the caller; small ones fill the buffer first.
        const bool direct = size - done >= Stream::BufferSize;
        // Decided anew on each turn, so the end of a large read is served from the buffer. Either
        // way the bytes pass through the transfer buffer, which sets the limit for one call.
        const size_t wanted = direct ? size - done : Stream::BufferSize;
        const uint32_t piece = wanted < transferLimit() ? static_cast<uint32_t>(wanted) : transferLimit();
        DosRegisters registers = requestFor(ReadFile);
        registers.ebx = static_cast<uint32_t>(stream->handle);
        registers.ecx = piece;
        registers.ds = dos.transferSegment;
        if (!call(registers)) {
            stream->error = true;
            break;
        }
        uint32_t got = registers.eax & 0xFFFF;
        // Keeps the copies below within the space they were sized for.
        if (got > piece)
            got = piece;
        // DOS signals the end of a file by success with 0 bytes, not by an error.
        if (got == 0) {
            stream->endOfFile = true;
            break;
        }
        if (direct) {
            std::memcpy(bytes + done, dos.transfer, got);
            done += got;
        } else {
            std::memcpy(stream->buffer, dos.transfer, got);
            stream->length = got;
            stream->position = 0;
        }
    }
    return done;
}

int StreamTable::flush(Stream* stream)
{
    // Without a stream, all those with pending output are drained. One failure does not stop the
    // rest; it shows in the result. Read-ahead is left alone.
    if (!stream) {
        int result = 0;
        for (Stream& each : streams)
            if (each.open && each.mode == Stream::Mode::Writing && !drainWrites(&each))
                result = EOF;
        return result;
    }
    if (!stream->open) {
        lastError = EBADF;
        return EOF;
    }
    // For an idle stream dropReadAhead has nothing to do and reports success.
    const bool done = stream->mode == Stream::Mode::Writing ? drainWrites(stream) : dropReadAhead(stream);
    return done ? 0 : EOF;
}

int StreamTable::close(Stream* stream)
{
    if (!stream || !stream->open) {
        lastError = EBADF;
        return EOF;
    }
    // The handle is closed and the slot freed even when flushing failed, so neither is lost; the
    // result still tells of the failure.
    const bool flushed = flush(stream) == 0;
    DosRegisters registers = requestFor(CloseFile);
    registers.ebx = static_cast<uint32_t>(stream->handle);
    const bool closed = call(registers);
    stream->open = false;
    return flushed && closed ? 0 : EOF;
}

int StreamTable::seek(Stream* stream, long offset, int origin)
{
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) {
        lastError = EINVAL;
        return -1;
    }
    // The caller counts from the last byte handed out, DOS from the end of the read-ahead. With
    // 412 bytes unread, a seek of +10 becomes -402.
    if (stream->mode == Stream::Mode::Reading && origin == SEEK_CUR)
        offset -= static_cast<long>(stream->length - stream->position);
    // Output goes first, so that the current position and the file's end include it.
    if (stream->mode == Stream::Mode::Writing && !drainWrites(stream))
        return -1;
    stream->length = 0;
    stream->position = 0;
    stream->mode = Stream::Mode::Idle;
    // DOS takes a signed 32-bit offset, and a start-based one cannot be negative.
    if (offset < INT32_MIN || offset > INT32_MAX || (origin == SEEK_SET && offset < 0)) {
        lastError = EINVAL;
        return -1;
    }
    uint32_t before = 0;
    uint32_t position = 0;
    // The old position is noted so that a refused move can be undone.
    if (!seekHandle(stream->handle, 0, SEEK_CUR, before) ||
        !seekHandle(stream->handle, static_cast<int32_t>(offset), origin, position))
        return -1;
    // From position 10, a move of -20 gives 0xFFFFFFF6, which is how a place before the start
    // shows itself.
    if (position > INT32_MAX) {
        // DOS moves before the start without complaint; C refuses.
        seekHandle(stream->handle, static_cast<int32_t>(before), SEEK_SET, position);
        lastError = EINVAL;
        return -1;
    }
    // A successful seek makes reading possible again after the end was met.
    stream->endOfFile = false;
    return 0;
}

long StreamTable::tell(Stream* stream)
{
    uint32_t position = 0;
    if (!seekHandle(stream->handle, 0, SEEK_CUR, position))
        return -1;
    // DOS's position is corrected by the buffer: at 512 with 412 bytes unread the caller is at
    // 100, while unwritten output puts the caller ahead of DOS.
    long result = static_cast<long>(position);
    if (stream->mode == Stream::Mode::Reading)
        result -= static_cast<long>(stream->length - stream->position);
    else if (stream->mode == Stream::Mode::Writing)
        result += static_cast<long>(stream->length);
    return result;
}

int StreamTable::removeFile(const char* path)
{
    // The path replaces whatever the transfer buffer held; an empty or overlong one fails without
    // a DOS call.
    if (!putPath(path))
        return -1;
    DosRegisters registers = requestFor(DeleteFile);
    registers.ds = dos.transferSegment;
    return call(registers) ? 0 : -1;
}

} // namespace dosrt
