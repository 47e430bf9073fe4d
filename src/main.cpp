/*
 * Hands the command line to runApplication and returns its exit code.
 */
#include "app/StartUp.h"

int main(int argc, char *argv[])
{
    return telvora::runApplication(argc, argv);
}
