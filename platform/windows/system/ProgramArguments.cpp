/*
 * Replaces main's arguments with UTF-8 copies of the wide command line, or keeps the given ones if
 * it cannot be split.
 */
#include "platform/desktop/main/ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

#include "system/WideText.h"

ProgramArguments::ProgramArguments(int givenCount, char** givenWords) : argc(givenCount), argv(givenWords)
{
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return;
    for (int i = 0; i < count; ++i)
        words.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    // Pointers are taken once all words are stored: a growing vector moves its strings.
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}
