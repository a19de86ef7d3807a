/* Baseline: a program that does nothing, built twice, linked dynamically
 * as the five programs are and statically as the least-work programs are:
 * the two show what the dynamic link alone costs a process.
 */
int main(void) { return 0; }
