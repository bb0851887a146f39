// A full instance: loads the GUI library found beside the executable and runs it.
#pragma once

int runFullInstance(int argc, char **argv);
