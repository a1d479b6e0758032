// main.cpp -- program entry.
#include "launcher/main_app.h"

int main(int argc, char** argv) { return appMain(argc, argv); }
