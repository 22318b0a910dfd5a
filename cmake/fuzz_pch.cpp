// The program the fuzz harnesses' shared precompiled header is made with.
int main() { return 0; }
