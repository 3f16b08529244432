#pragma once
#include <string>
#include <vector>

// The command line as the programs take it: words of UTF-8, argv[argc] a null pointer. Linux's are
// the words as they came; Windows's come from the wide-character command line, whole whatever the
// code page (main's own argv there holds only what the ANSI code page can spell).
struct ProgramArguments {
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;
    int argc = 0;
    char** argv = nullptr;

private:
    std::vector<std::string> words;
    std::vector<char*> pointers;
};
