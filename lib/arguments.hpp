/*
 * The arguments.  Every tool reads them alike: --help or --version
 * anywhere before a "--" is answered first; "--" ends the options; an
 * option is given once at most, its value as the next argument or after
 * "=" in the same one; an argument that begins with "-" and a letter is an
 * option too, and as no tool has short options, an unknown one.  What is
 * left are the operands, in their order.
 */
#ifndef STACKTOOLS_ARGUMENTS_HPP
#define STACKTOOLS_ARGUMENTS_HPP

enum {
	/* Options a tool may have. */
	MAX_OPTIONS = 16,
};

struct known_option {
	const char *name;  /* "--round" */
	const char *needs; /* for an option that takes a value, what to say without one */
};

struct arguments {
	/* Each option's value as given, or its name for one without a value; null if not given. */
	const char *given[MAX_OPTIONS];
	char **operands;
	int operand_count;
};

/*
 * Starts the tool: answers --help with usage and --version, reads the
 * arguments into args, and has a write past a file-size limit fail as a
 * write error rather than kill the tool without a word.  The operands are
 * gathered at the front of argv, after the tool's name.
 */
void start(int argc, char **argv, const char *usage, const known_option *options, int count,
           arguments *args);

/* A filter reads standard input only; an operand is refused with how to give the input. */
void refuse_operands(const arguments *args, const char *how);

#endif
