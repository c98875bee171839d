// Stands in for the full program beside a copy of the launcher in the launcher tests: it records how
// it was started, one line each, to the file $BREVANE_STAND_IN_RECORD names (coming through the
// environment shows the environment was passed on): its process id, then every argument, argv[0]
// first.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char *argv[])
{
    const char *path = std::getenv("BREVANE_STAND_IN_RECORD");
    if (!path)
        return 64;
    std::FILE *record = std::fopen(path, "w");
    if (!record)
        return 65;
    std::fprintf(record, "%ld\n", long(::getpid()));
    for (int i = 0; i < argc; ++i)
        std::fprintf(record, "%s\n", argv[i]);
    return std::fclose(record) == 0 ? 0 : 66;
}
