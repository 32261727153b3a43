// Stands in for an encoder program: copies standard input to the file named by
// its last argument. Other arguments are ignored, except
//   --pid-file FILE  write the process id there first
//   --stall-ms N     wait N ms before reading, like an encoder that falls behind
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--pid-file FILE] [--stall-ms N] ... OUTPUT\n", argv[0]);
        return 2;
    }
    for (int i = 1; i + 1 < argc - 1; ++i) {
        if (std::strcmp(argv[i], "--pid-file") == 0)
            std::ofstream(argv[i + 1]) << getpid() << '\n';
        else if (std::strcmp(argv[i], "--stall-ms") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[i + 1])));
    }
    std::FILE *out = std::fopen(argv[argc - 1], "wb");
    if (!out)
        return 1;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0)
            return 1;
        if (std::fwrite(buffer, 1, std::size_t(n), out) != std::size_t(n))
            return 1;
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
