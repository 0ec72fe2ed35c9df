#include "lib.hpp"

int main(int argc, char** argv) {
    return brevora::run(argc, argv);
}
