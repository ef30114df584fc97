#include "startup.h"

int main(int argc, char *argv[])
{
    return RunMorvik(argc, argv);
}
