// An empty entry point that returns 0 without doing any work.
int main(){}
