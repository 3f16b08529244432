#pragma once
#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// A JACK server of the test's own, with the dummy backend (no sound card), started and stopped
// by the test; clients reach it through JACK_DEFAULT_SERVER.
struct JackServer {
    static constexpr unsigned RateHz = 44100;
    static constexpr unsigned PeriodFrames = 256;

    std::string name;
    pid_t child = -1;

    explicit JackServer(const std::string& tag)
    {
        name = "tonvex-test-" + tag + "-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        child = fork();
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string rate = std::to_string(RateHz);
            const std::string period = std::to_string(PeriodFrames);
            execlp("jackd", "jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", rate.c_str(), "-p",
                   period.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Whether the server answers within a few seconds.
    bool ready() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            jack_status_t status;
            if (jack_client_t* probe = jack_client_open("tonvex-test-probe", JackNoStartServer, &status)) {
                jack_client_close(probe);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    void stop()
    {
        if (child <= 0)
            return;
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
    }

    ~JackServer() { stop(); }
};

// Waits until a port of that name exists on the server.
inline bool jackPortAppears(jack_client_t* client, const std::string& port, int ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (jack_port_by_name(client, port.c_str()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
