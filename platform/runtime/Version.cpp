namespace platform::runtime { int RuntimeVersion() { return 1; } }
