// smspdu: decode and encode SMS PDUs (see smspdu.h and the usage text).
#include <iostream>

#include "tools/smspdu/smspdu.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return tolvo::smspdu::Run(args, std::cout, std::cerr);
}
