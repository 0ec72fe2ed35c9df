// The asking side of floor_warm: a process as light as brevora's launcher that hands the server a file's absolute
// path and waits until the server or a signal ends the connection.
//
// usage: floor_ask SOCKET FILE
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_ask SOCKET FILE\n");
        return 2;
    }
    char* absolute = realpath(argv[2], nullptr);
    if (absolute == nullptr) {
        std::perror("floor_ask");
        return 1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, absolute, std::strlen(absolute)) < 0) {
        std::perror("floor_ask");
        return 1;
    }
    std::free(absolute);
    char byte = 0;
    while (::read(fd, &byte, 1) > 0) {
    }
    return 0;
}
