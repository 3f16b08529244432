// The results of exp, log, sin, cos and pow over what the player and the fast core ask of them,
// written as bytes: built for Linux and for Windows, the two files must be the same.
//   math-results FILE
#include <cmath>
#include <cstdio>

namespace {

void put(std::FILE* out, double value)
{
    std::fwrite(&value, sizeof value, 1, out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    // volatile: the compiler folds no call into a constant of its own.
    volatile double semitone = 0.057762265, velocity = 0.0795, radians = 0.0031415926535, two = 2.0;
    for (long bent = -24 * 4096; bent <= 160 * 4096; ++bent)  // notes with their pitch bend
        put(out, std::exp(semitone * (bent / 4096.0)));
    for (long value = 0; value <= 127; ++value)
        put(out, std::exp(velocity * value));
    for (long product = 8726; product <= (1L << 21); product += 3)  // volume products
        put(out, std::log(static_cast<double>(product)));
    for (long step = 0; step < 1000000; ++step) {  // vibrato phases
        put(out, std::sin(step * radians));
        put(out, std::cos(step * radians));
    }
    for (long step = -4000; step <= 4000; ++step)  // the fast core's tables
        put(out, std::pow(two, step / 64.0));
    return std::fclose(out) == 0 ? 0 : 1;
}
