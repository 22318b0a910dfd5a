// The precompiled header the programs share is built with this program.
int main() { return 0; }
