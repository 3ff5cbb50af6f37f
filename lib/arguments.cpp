/* The arguments: --help and --version first, then the options one by one. */
#include "arguments.hpp"

#include "message.hpp"
#include "output.hpp"
#include "system.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>

#ifndef VERSION
#define VERSION "unknown"
#endif

/* --help or --version, wherever it stands before a "--": the first of them, or null. */
static const char *
help_or_version(int argc, char **argv)
{
	// An option's value counts here too: "--round --help" is answered as help, not read as a
	// value.
	for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
		if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "--version") == 0)
			return argv[i];
	return nullptr;
}

// A lone "-", a lone "--" and a negative number such as "-5" are not options, so they can be
// operands.
static bool
looks_like_option(const char *arg)
{
	if (arg[0] != '-')
		return false;
	if (arg[1] == '-')
		return arg[2] != '\0';
	return (arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z');
}

// Comparing lengths first keeps "--rou" from matching "--round", and lets arg run on into
// "=value".
static int
option_index(const char *arg, size_t name_len, const known_option *options, int count)
{
	for (int option = 0; option < count; option++)
		if (strlen(options[option].name) == name_len &&
		    memcmp(arg, options[option].name, name_len) == 0)
			return option;
	return -1;
}

static void
answer(const char *asked, const char *usage)
{
	char version[128];
	const char *text = usage;
	if (strcmp(asked, "--version") == 0) {
		snprintf(version, sizeof version, "%s %s\n", tool_name, VERSION);
		text = version;
	}
	write_out(text, strlen(text));
	sys_exit(0);
}

// `count` must not exceed MAX_OPTIONS, as args->given is indexed by an option's place in
// `options`.
void
start(int argc, char **argv, const char *usage, const known_option *options, int count,
      arguments *args)
{
	// Set before --help is answered, so that its write is covered too.
	signal(SIGXFSZ, SIG_IGN);
	const char *asked = help_or_version(argc, argv);
	if (asked)
		answer(asked, usage);
	*args = {};
	// Operands overwrite argv in place: at most i - 1 were stored before argument i, so a store
	// never lands on one still unread.
	args->operands = argv + 1;
	bool options_end = false;
	for (int i = 1; i < argc; i++) {
		char *arg = argv[i];
		if (!options_end && strcmp(arg, "--") == 0) {
			options_end = true;
			continue;
		}
		if (options_end || !looks_like_option(arg)) {
			args->operands[args->operand_count++] = arg;
			continue;
		}
		const char *equals = strchr(arg, '=');
		// "--round=5" has a name of 7 bytes; "-x=5" is kept whole, so the message for it shows all
		// of it.
		size_t name_len = equals && arg[1] == '-' ? equals - arg : strlen(arg);
		int option = option_index(arg, name_len, options, count);
		if (option < 0)
			usage_error("unknown option '%s'", shown(arg, name_len));
		const known_option &known = options[option];
		if (args->given[option])
			usage_error("%s is given twice", known.name);
		if (!known.needs) {
			if (name_len != strlen(arg))
				usage_error("%s takes no value", known.name);
			args->given[option] = known.name;
		} else if (name_len != strlen(arg)) {
			// "--round=" gives an empty string, which still counts as given.
			args->given[option] = arg + name_len + 1;
		} else {
			// A "--" is never taken as a value, but anything else is, even "-5" or another
			// option's name.
			if (i + 1 == argc || strcmp(argv[i + 1], "--") == 0)
				usage_error("%s", known.needs);
			args->given[option] = argv[++i];
		}
	}
}

void
refuse_operands(const arguments *args, const char *how)
{
	if (args->operand_count > 0)
		fail(2, "unexpected argument '%s': %s", shown_arg(args->operands[0]), how);
}
