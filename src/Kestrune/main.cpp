/*
 * Hands the process arguments to the app and returns its status.
 */
#include "MorseApp/Shell/KestruneApp.h"

int main(int argc, char** argv) {
    return kestrune::KestruneApp::run(argc, argv);
}
