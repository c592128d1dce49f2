#include "driver/Run.h"

int main(int argc, char** argv) {
    return driver::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
