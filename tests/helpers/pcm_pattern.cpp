// Writes an endless test signal to standard output as 16-bit little-endian
// stereo, for a sound server to play:
//   ramp    left counts up by one per frame (wrapping), right is its complement,
//           so any lost, repeated or swapped sample shows
//   square  full scale, -32768 and +32767 in both channels, 100 Hz at 48 kHz
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv)
{
    const bool ramp = argc > 1 && std::strcmp(argv[1], "ramp") == 0;
    const bool square = argc > 1 && std::strcmp(argv[1], "square") == 0;
    if (!ramp && !square) {
        std::fprintf(stderr, "usage: %s ramp|square\n", argv[0]);
        return 2;
    }
    constexpr std::size_t frames = 4800;
    std::vector<std::uint8_t> block(frames * 4);
    std::uint32_t counter = 0;
    for (;;) {
        for (std::size_t i = 0; i < frames; ++i, ++counter) {
            const std::uint16_t left = ramp ? std::uint16_t(counter) : ((counter / 240) % 2 ? 0x8000 : 0x7fff);
            const std::uint16_t right = ramp ? std::uint16_t(~left) : left;
            block[4 * i] = std::uint8_t(left & 0xff);
            block[4 * i + 1] = std::uint8_t(left >> 8);
            block[4 * i + 2] = std::uint8_t(right & 0xff);
            block[4 * i + 3] = std::uint8_t(right >> 8);
        }
        for (std::size_t done = 0; done < block.size();) {
            const ssize_t n = write(STDOUT_FILENO, block.data() + done, block.size() - done);
            if (n <= 0)
                return 0; // the player went away
            done += std::size_t(n);
        }
    }
}
