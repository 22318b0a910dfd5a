// The precompiled header the tests share is built with this program.
int main() { return 0; }
