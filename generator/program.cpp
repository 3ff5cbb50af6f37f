/*
 * program: reads cases of integer points and writes for each a program for
 * a small integer stack machine that maps every input of the case to its
 * output, by the Lagrange interpolation form (lagrange.cpp); with
 * --shortest, the shortest program that a search can prove (search.cpp),
 * or a short one made (construction.cpp) where it finds none.
 *
 * The file reads top to bottom: the usage, a program found, the
 * constants, the progress and the report, a case's shortest program, the
 * tool's main.
 */
#include "program.hpp"

#include "../lib/big.hpp"
#include "../lib/cpus.hpp"
#include "../lib/tool.hpp"
#include "solving.hpp"
#include "threads.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

/* The number of the first case; the tests start near 2^31 to watch the count pass it. */
#ifndef FIRST_CASE
#define FIRST_CASE 1
#endif

const char tool_name[] = "program";
program_state TT;

static const char usage[] =
    "usage: program < cases.txt\n"
    "       program --shortest [--max-length L] [--max-states S] [--constants LIST]\n"
    "               [--report] [--jobs N] < cases.txt\n"
    "\n"
    "Reads cases from standard input: a count n, then n pairs of an input\n"
    "and an output value, all 32-bit decimal integers separated by white\n"
    "space.  For each case, writes a stack-machine program that maps every\n"
    "input to its output, closed by END and an empty line.  A count of 0,\n"
    "the end of the input or a count that is not a number ends the run.\n"
    "Counts from 1 to 5 take points; a negative count gives the program POP.\n"
    "\n"
    "  --shortest        the shortest program of each case, with any 64-bit\n"
    "                    constants, proven length by length; where none is\n"
    "                    found, a short one made from the polynomial through\n"
    "                    the points\n"
    "  --max-length L    search programs of up to L instructions (1 to 16;\n"
    "                    10 by default)\n"
    "  --max-states S    search each length within S stack states kept (300000\n"
    "                    by default); memory grows with S, some 2 GB at\n"
    "                    20000000\n"
    "  --constants LIST  only these k of NUM k, as in -20..20,100 (the second\n"
    "                    search's are by default 0 to 9 and the case's values)\n"
    "  --report          a line a case on standard error: what was proven,\n"
    "                    'shortest' where no program with any constants is\n"
    "                    shorter, else 'none of M or fewer'\n"
    "  --jobs N          search on N threads (1 to 64; by default one for each\n"
    "                    CPU it may use);\n"
    "                    the programs are the same on any number\n"
    "\n"
    "Example:  echo '3  1 3  2 6  3 11  0' | program --shortest\n"
    "\n"
    "Exit status: 0 on success, 1 on bad input, a case no program can map\n"
    "(an input given two outputs), or a read or write error, 2 on a bad\n"
    "argument.\n";

/* A program, its constants any 64-bit values, with END and its empty line. */
static void
put_solved(const solved_program *program)
{
	char text[MAX_SEARCH_LENGTH * 32 + 8];
	size_t at = 0;
	for (int k = 0; k < program->length; k++) {
		const char *name = instruction_name(static_cast<instruction>(program->op[k]));
		if (program->op[k] == I_NUM)
			at += snprintf(text + at, sizeof text - at, "%s %lld\n", name,
			               static_cast<long long>(program->constant[k]));
		else
			at += snprintf(text + at, sizeof text - at, "%s\n", name);
	}
	snprintf(text + at, sizeof text - at, "%s\n\n", instruction_name(I_END));
	put_program_text(text);
}

/* The search's program, its constants looked up in the list it searched. */
static void
put_found(const search_outcome *found, const search_bounds *searched)
{
	solved_program program = {};
	program.length = found->length;
	for (int k = 0; k < found->length; k++) {
		uint16_t code = found->code[k];
		program.op[k] = static_cast<uint8_t>(code < S_NUM ? code : uint16_t{S_NUM});
		if (code >= S_NUM)
			program.constant[k] = searched->constants[code - S_NUM];
	}
	put_solved(&program);
}

/* Adds k to the constants, kept in increasing order, each once. */
static void
insert_constant(search_bounds *into, int64_t k)
{
	int at = 0;
	while (at < into->constant_count && into->constants[at] < k)
		at++;
	if (at < into->constant_count && into->constants[at] == k)
		return;
	if (into->constant_count == MAX_CONSTANTS)
		usage_error("--constants names more than %d constants", MAX_CONSTANTS);
	memmove(into->constants + at + 1, into->constants + at,
	        sizeof *into->constants * (into->constant_count - at));
	into->constants[at] = k;
	into->constant_count++;
}

void
use_default_constants(search_bounds *bounds, const int64_t *inputs, const int64_t *outputs,
                      int points)
{
	bounds->constant_count = 0;
	for (int k = 0; k <= 9; k++)
		insert_constant(bounds, k);
	for (int i = 0; i < points; i++) {
		insert_constant(bounds, inputs[i]);
		insert_constant(bounds, outputs[i]);
	}
}

/* --constants: integers and ranges a..b, separated by commas. */
static void
take_constants(const char *arg)
{
	const char *item = arg;
	for (;;) {
		const char *comma = strchr(item, ',');
		size_t len = comma ? static_cast<size_t>(comma - item) : strlen(item);
		const char *dots = static_cast<const char *>(memmem(item, len, "..", 2));
		size_t first_len = dots ? static_cast<size_t>(dots - item) : len;
		number_reader low = read_number(item, first_len, INT32_MAX + 1ull);
		number_reader high =
		    dots ? read_number(dots + 2, len - first_len - 2, INT32_MAX + 1ull) : low;
		auto value = [](const number_reader &r) {
			return r.sign < 0 ? -static_cast<int64_t>(r.value)
			                  : static_cast<int64_t>(r.value);
		};
		bool fits = !low.bad && low.digits && !high.bad && high.digits &&
		            value(low) >= INT32_MIN && value(low) <= INT32_MAX &&
		            value(high) >= INT32_MIN && value(high) <= INT32_MAX;
		if (!fits || value(high) < value(low))
			usage_error(
			    "--constants takes 32-bit integers and ranges a..b separated by "
			    "commas, not '%s'",
			    shown(item, len));
		if (value(high) - value(low) >= MAX_CONSTANTS)
			usage_error("--constants names more than %d constants", MAX_CONSTANTS);
		for (int64_t k = value(low); k <= value(high); k++)
			insert_constant(&TT.bounds, k);
		if (!comma)
			break;
		item = comma + 1;
	}
}

/* A whole number from low to high among the arguments, or a usage error. */
static uint64_t
bound_argument(const char *option, const char *arg, uint64_t low, uint64_t high)
{
	number_reader reader = read_number(arg, strlen(arg), high);
	if (reader.bad || !reader.digits || reader.sign < 0 || reader.value < low ||
	    reader.value > high)
		usage_error("%s takes a whole number from %llu to %llu, not '%s'", option,
		            static_cast<unsigned long long>(low),
		            static_cast<unsigned long long>(high), shown_arg(arg));
	return reader.value;
}

static double
seconds_since(const struct timespec *then)
{
	struct timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<double>(now.tv_sec - then->tv_sec) +
	       static_cast<double>(now.tv_nsec - then->tv_nsec) / 1e9;
}

/*
 * A long search shows how far it is, on standard error when that is a
 * terminal: its states counted as the report counts them, the first
 * search's with the second's, and the count at which this length stops.
 */
static void
show_progress(int length, uint64_t states, uint64_t stop_at)
{
	if (seconds_since(&TT.case_began) < 1.0)
		return;
	char line[160];
	int len = snprintf(line, sizeof line,
	                   "program: case %lld: searching length %d of %d, %llu of %llu states",
	                   TT.case_searched, length, TT.bounds.max_length,
	                   static_cast<unsigned long long>(TT.states_before + states),
	                   static_cast<unsigned long long>(TT.states_before + stop_at));
	show_progress_line(line, static_cast<size_t>(len));
}

/*
 * The report's line: shortest where no program of fewer instructions has
 * any constants that give the outputs; otherwise how many none has (a
 * made program that needs more than 64 bits with how many), and,
 * where the search over the list of constants went further, how many
 * none of those has.
 */
static void
report(long long case_no, int length, bool made, int bits, const solving_outcome *every,
       const search_outcome *listed)
{
	if (!TT.reporting)
		return;
	const char *plural = length == 1 ? "" : "s";
	unsigned long long states = every->steps + (listed ? listed->states : 0);
	int none = every->proven - 1;
	if (!made && length == every->proven) {
		warn("case %lld: %d instruction%s, shortest (%llu states)", case_no, length, plural,
		     states);
		return;
	}
	char over_list[160] = "";
	if (listed && listed->proven - 1 > none)
		snprintf(over_list, sizeof over_list, "; none of %d or fewer over the constants %s",
		         listed->proven - 1,
		         TT.constants_given ? shown_arg(TT.constants_text)
		                            : "0..9 and the case's values");
	/* Past the machine the search is over, a made program says how wide a machine it needs. */
	char wide[48];
	const char *made_text = made ? ", made" : "";
	if (made && bits > 64) {
		snprintf(wide, sizeof wide, ", made, %d bits", bits);
		made_text = wide;
	}
	warn("case %lld: %d instruction%s%s; none of %d or fewer (%llu states)%s", case_no, length,
	     plural, made_text, none, states, over_list);
}

/* Whether every constant of the program is among those the search was given. */
static bool
uses_listed_constants(const solved_program *program, const search_bounds *searched)
{
	for (int k = 0; k < program->length; k++) {
		if (program->op[k] != I_NUM)
			continue;
		int c = 0;
		while (c < searched->constant_count &&
		       searched->constants[c] != program->constant[k])
			c++;
		if (c == searched->constant_count)
			return false;
	}
	return true;
}

/*
 * Writes the shortest program that the search proves, or a short one made,
 * for the case read.  A search costs far more than a write: each program
 * is handed to standard output as soon as it is known, before its report
 * line, so that a run stopped by a signal keeps every program it reported
 * and a closed output is found at the first.
 */
static void
put_shortest(long long case_no)
{
	if (TT.n < 0) {
		put_case_program();
		flush_output();
		if (TT.reporting)
			warn("case %lld: 1 instruction, made for a negative count", case_no);
		return;
	}
	int64_t inputs[MAX_POINTS], outputs[MAX_POINTS];
	int points = 0;
	for (int i = 0; i < TT.n; i++) {
		int64_t v = value_of_slot(input(i)), r = value_of_slot(output(i));
		int same = 0;
		while (same < points && inputs[same] != v)
			same++;
		if (same < points && outputs[same] != r) {
			warn("case %lld: no program gives these outputs (input %lld has two)",
			     case_no, static_cast<long long>(v));
			TT.exit_status = 1;
			put_case_program();
			flush_output();
			return;
		}
		if (same == points) {
			inputs[points] = v;
			outputs[points++] = r;
		}
	}
	/* By default the constants are 0 to 9 and the case's values. */
	search_bounds *searched = &TT.searched;
	*searched = TT.bounds;
	if (!TT.constants_given)
		use_default_constants(searched, inputs, outputs, points);
	clock_gettime(CLOCK_MONOTONIC, &TT.case_began);
	TT.case_searched = case_no;
	TT.states_before = 0;
	solving_outcome every = solve_every_constant(inputs, outputs, points, TT.bounds.max_length,
	                                             TT.bounds.max_states * SOLVING_STEPS_PER_STATE,
	                                             TT.bounds.jobs, TT.progress);
	if (every.found &&
	    (!TT.constants_given || uses_listed_constants(&every.program, searched))) {
		clear_progress_line();
		put_solved(&every.program);
		flush_output();
		report(case_no, every.program.length, false, 0, &every, nullptr);
		return;
	}
	TT.states_before = every.steps;
	search_outcome outcome = search_shortest(inputs, outputs, points, searched, TT.progress);
	clear_progress_line();
	int length = outcome.length, bits = 0;
	if (outcome.found)
		put_found(&outcome, searched);
	else
		length = put_constructed(inputs, outputs, points, put_program_text, &bits);
	flush_output();
	report(case_no, length, !outcome.found, bits, &every, &outcome);
}

/* Every case's shortest program, on the search's own stack. */
static void
put_every_shortest(void *)
{
	for (long long case_no = FIRST_CASE; read_case(case_no); case_no++)
		put_shortest(case_no);
}

/*
 * program reads cases of integer points from standard input, a count and then
 * that many input/output pairs, until a count of 0.  For each case it writes a
 * program for a small integer stack machine that maps every input of the case
 * to its output, by the Lagrange interpolation form.
 */
int
tool_main(int argc, char **argv)
{
	static const known_option options[] = {
	    {"--shortest", nullptr},
	    {"--max-length", "--max-length needs a number of instructions"},
	    {"--max-states", "--max-states needs a number of states"},
	    {"--constants", "--constants needs a list of constants"},
	    {"--report", nullptr},
	    {"--jobs", "--jobs needs a number of threads"},
	};
	enum { SHORTEST, MAX_LENGTH, MAX_STATES, CONSTANTS, REPORT, JOBS, OPTIONS };
	static_assert(OPTIONS == sizeof options / sizeof options[0]);
	arguments args;
	start(argc, argv, usage, options, OPTIONS, &args);
	refuse_operands(&args, "cases are read from standard input, as in 'program < cases.txt'");
	bool shortest = args.given[SHORTEST];
	for (int option = MAX_LENGTH; option < OPTIONS; option++)
		if (args.given[option] && !shortest)
			usage_error("%s goes with --shortest", options[option].name);
	if (args.given[MAX_LENGTH])
		TT.bounds.max_length = static_cast<int>(
		    bound_argument("--max-length", args.given[MAX_LENGTH], 1, MAX_SEARCH_LENGTH));
	if (args.given[MAX_STATES])
		TT.bounds.max_states =
		    bound_argument("--max-states", args.given[MAX_STATES], 1, 100000000);
	if (args.given[CONSTANTS]) {
		take_constants(args.given[CONSTANTS]);
		TT.constants_given = true;
		TT.constants_text = args.given[CONSTANTS];
	}
	TT.reporting = args.given[REPORT];
	if (args.given[JOBS])
		TT.bounds.jobs =
		    static_cast<int>(bound_argument("--jobs", args.given[JOBS], 1, MAX_JOBS));
	widen_output_pipe();
	if (shortest) {
		if (!args.given[JOBS])
			TT.bounds.jobs = usable_cpus(MAX_JOBS);
		use_checked_memory();
		share_one_heap();
		if (sys_isatty(STDERR_FILENO))
			TT.progress = show_progress;
		if (!run_on_own_stack(put_every_shortest, nullptr))
			fail(1,
			     "the stack is too small for the search (see ulimit -s), and no thread "
			     "with a stack of its own could be started");
		release_search_memory();
		flush_output();
		give_back_unused_input();
		return TT.exit_status;
	}
	for (long long case_no = FIRST_CASE; read_case(case_no); case_no++) {
		put_case_program();
	}
	flush_output();
	give_back_unused_input();
	return 0;
}
