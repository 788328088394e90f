#include <cstdio>
int main() { std::puts("vanto demo: nothing yet"); return 0; }
