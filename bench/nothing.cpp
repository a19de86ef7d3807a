// Baseline: the cost of starting a process and ending it, nothing more.
int main() { return 0; }
