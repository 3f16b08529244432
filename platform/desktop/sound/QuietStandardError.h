#pragma once

// While it lives, standard error goes nowhere: the sound libraries below SDL print their own
// complaints there while they look for a device (ALSA without a card prints a dozen lines); the
// program's notice says what matters in one line.
struct QuietStandardError {
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved = -1;
};
