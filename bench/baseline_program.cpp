// The generator written the straightforward way, with scanf and printf: the
// baseline that the benchmark measures the real tool against.
#include <cstdio>

// Prints for each case, until a count of 0, a stack program that evaluates the Lagrange polynomial
// through the points (v[i], r[i]) at the input on the stack: one emit_term per point, then ADDs.
static int n;
static int v[5];
static int r[5];

static void
emit_op(const char *mnemonic)
{
	printf("%s\n", mnemonic);
}

static void
emit_num(int k)
{
	printf("NUM %d\n", k);
}

static void
emit_term(int j)
{
	for (int i = 1; i < n; i++)
		emit_op("DUP");
	int factors = 0;
	for (int m = 0; m < n; m++) {
		if (m == j)
			continue;
		emit_num(v[m]);
		emit_op("SUB");
		if (factors > 0)
			emit_op("MUL");
		factors++;
		// Brings the next copy of the input above the running product; with n = 3, one SWP follows
		// the first factor and none the last.
		if (factors < n - 1)
			emit_op("SWP");
	}
	emit_num(r[j]);
	emit_op("MUL");
	emit_num(1);
	for (int m = 0; m < n; m++) {
		if (m == j)
			continue;
		emit_num(v[j]);
		emit_num(v[m]);
		emit_op("SUB");
		emit_op("MUL");
	}
	emit_op("DIV");
	emit_op("SWP");
}

int
main()
{
	while (scanf("%d", &n) == 1 && n != 0) {
		if (n > 5)
			return 1;
		for (int i = 0; i < n; i++)
			if (scanf("%d %d", &v[i], &r[i]) != 2)
				return 1;
		if (n < 0) {
			emit_op("POP");
		} else if (n == 1) {
			emit_op("POP");
			emit_num(r[0]);
		} else {
			for (int j = 0; j < n; j++)
				emit_term(j);
			emit_op("POP");
			for (int i = 1; i < n; i++)
				emit_op("ADD");
		}
		printf("END\n\n");
	}
	return 0;
}
