/* Writes the console window's state and screen to a file, as the Windows player left them: a first
 * line with the input mode, the text attributes and the cursor's visibility, then a line per row,
 * each cell's character then its attribute as two hex digits ("A07"), for the keys tests to read.
 *   screen-dump FILE */
#include <stdio.h>
#include <windows.h>

int main(int argc, char **argv)
{
    HANDLE screen = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor = {0, 0};
    DWORD mode = 0;
    FILE *out;
    SHORT row, column;
    if (argc != 2 || !GetConsoleScreenBufferInfo(screen, &info))
        return 2;
    out = fopen(argv[1], "wb");
    if (!out)
        return 1;
    GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode);
    GetConsoleCursorInfo(screen, &cursor);
    fprintf(out, "input mode %lX, attributes %02X, cursor %s\n", (unsigned long)mode, (unsigned)info.wAttributes,
            cursor.bVisible ? "shown" : "hidden");
    for (row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
        for (column = 0; column < info.dwSize.X; ++column) {
            COORD at = {column, row};
            char character = ' ';
            WORD attribute = 0;
            DWORD read = 0;
            ReadConsoleOutputCharacterA(screen, &character, 1, at, &read);
            ReadConsoleOutputAttribute(screen, &attribute, 1, at, &read);
            fprintf(out, "%c%02X", character, (unsigned)(attribute & 0xFF));
        }
        fputc('\n', out);
    }
    return fclose(out) == 0 ? 0 : 1;
}
