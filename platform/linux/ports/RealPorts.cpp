#include "platform/desktop/ports/RealPorts.h"

#if __has_include(<sys/io.h>)

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <sys/io.h>
#include <unistd.h>

namespace {

// A decimal id from the environment; false when it is absent, empty or not a plain number.
bool readIdVariable(const char* name, unsigned long& value, bool& present)
{
    const char* text = std::getenv(name);
    present = text != nullptr;
    if (!text)
        return true;
    if (*text == '\0')
        return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    errno = 0;
    value = std::strtoul(text, nullptr, 10);
    return errno == 0 && value < 0xFFFFFFFFul;
}

// The identity to return to: the real ids, or under sudo the ids of the user who ran sudo.
bool userIdentity(uid_t& uid, gid_t& gid, std::string& error)
{
    uid = getuid();
    gid = getgid();
    if (uid != 0)
        return true;
    unsigned long sudoUid = 0, sudoGid = 0;
    bool hasUid = false, hasGid = false;
    if (!readIdVariable("SUDO_UID", sudoUid, hasUid) || !readIdVariable("SUDO_GID", sudoGid, hasGid)) {
        error = "tonvex: cannot give up root: SUDO_UID or SUDO_GID is not a number";
        return false;
    }
    if (hasUid)
        uid = static_cast<uid_t>(sudoUid);
    if (hasGid)
        gid = static_cast<gid_t>(sudoGid);
    return true;
}

} // namespace

// The I/O permission bitmap survives the change of identity.
bool RealPorts::dropExtraPrivilege(std::string& error)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (!userIdentity(uid, gid, error))
        return false;
    if (uid == getuid() && uid == geteuid() && gid == getgid() && gid == getegid())
        return true;
    // Without root, setgroups is refused and there are no supplementary groups to lose.
    if (setgroups(1, &gid) != 0 && geteuid() == 0) {
        const int reason = errno;
        error = std::string("tonvex: cannot give up privilege (setgroups: ") + std::strerror(reason) + ")";
        return false;
    }
    if (setgid(gid) != 0 || setuid(uid) != 0) {
        const int reason = errno;
        error = std::string("tonvex: cannot give up privilege (") + std::strerror(reason) + ")";
        return false;
    }
    // A change that only half worked would leave the program privileged: check that it took.
    const bool regained = uid != 0 && setuid(0) == 0;
    if (regained || getuid() != uid || geteuid() != uid || getgid() != gid || getegid() != gid) {
        error = "tonvex: cannot give up privilege after opening the OPL3 ports";
        return false;
    }
    return true;
}

std::unique_ptr<RealPorts> RealPorts::open(std::string& error)
{
    // A bad SUDO_UID is found before anything is acquired.
    uid_t uid = 0;
    gid_t gid = 0;
    if (!userIdentity(uid, gid, error))
        return nullptr;
    if (ioperm(FirstPort, PortCount, 1) != 0) {
        const int reason = errno;
        if (reason == EPERM || reason == EACCES)
            error = std::string("tonvex: no permission for the OPL3 ports 0x220-0x223 (") + std::strerror(reason) +
                    "): run as root or grant CAP_SYS_RAWIO, e.g. sudo tonvex ... or "
                    "sudo setcap cap_sys_rawio+ep tonvex";
        else
            error = std::string("tonvex: cannot open the OPL3 ports 0x220-0x223: ") + std::strerror(reason);
        return nullptr;
    }
    auto ports = std::make_unique<RealPorts>();
    if (!dropExtraPrivilege(error))
        return nullptr;  // the destructor gives the ports back
    return ports;
}

void RealPorts::write(uint16_t port, uint8_t value)
{
    outb(value, port);
}

uint8_t RealPorts::read(uint16_t port)
{
    return inb(port);
}

RealPorts::~RealPorts()
{
    ioperm(FirstPort, PortCount, 0);
}

#else

bool RealPorts::dropExtraPrivilege(std::string&)
{
    return true;
}

std::unique_ptr<RealPorts> RealPorts::open(std::string& error)
{
    error = "tonvex: --opl=ports is not available on this platform";
    return nullptr;
}

void RealPorts::write(uint16_t, uint8_t) {}

uint8_t RealPorts::read(uint16_t)
{
    return 0xFF;
}

RealPorts::~RealPorts() = default;

#endif
