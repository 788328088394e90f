namespace platform { int PlatformVersion() { return 1; } }
