/*
 * Exits with the status launch returns, unless launch replaces this process with the viewer.
 */
#include "launch.hpp"

int main(int argc, char** argv) {
    return brevora::launch(argc, argv);
}
