// Fuzzes program against a model: the numbers read as "%d" reads them, the
// programs written with printf, the documented messages and exit status,
// and the offset left on a file.
#include "gmp_blocks.hpp"
#include "harness.hpp"
#include "model_reader.hpp"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gmp.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "../lib/system.hpp"
#include "tool_begin.hpp"
#pragma clang section bss = "program_bss" data = "program_data"
namespace tool
{
#include "../generator/program.cpp"
}
#pragma clang section bss = "" data = ""
#include "tool_end.hpp"

// Weak: a tool without globals of one kind has no such section.
extern "C" __attribute__((weak)) char __start_program_data[], __stop_program_data[],
    __start_program_bss[], __stop_program_bss[];

namespace
{

fuzz::Globals globals = {__start_program_data,
                         __stop_program_data,
                         __start_program_bss,
                         __stop_program_bss,
                         {fuzz::whole(tool::out_buf)}};

std::string
printed(const char *format, ...)
{
	char line[64];
	va_list ap;
	va_start(ap, format);
	vsnprintf(line, sizeof line, format, ap);
	va_end(ap);
	return line;
}

// The program for one case, instruction by instruction as documented.
std::string
program_for(const model::Case &c)
{
	if (c.n < 0)
		return "POP\nEND\n\n";
	if (c.n == 1)
		return printed("POP\nNUM %d\nEND\n\n", c.r[0]);
	std::string text;
	for (int j = 0; j < c.n; j++) {
		for (int copy = 0; copy < c.n - 1; copy++)
			text += "DUP\n";
		int factors = 0;
		for (int m = 0; m < c.n; m++) {
			if (m == j)
				continue;
			text += printed("NUM %d\nSUB\n", c.v[m]);
			if (factors > 0)
				text += "MUL\n";
			if (++factors < c.n - 1)
				text += "SWP\n";
		}
		text += printed("NUM %d\nMUL\nNUM 1\n", c.r[j]);
		for (int m = 0; m < c.n; m++)
			if (m != j)
				text += printed("NUM %d\nNUM %d\nSUB\nMUL\n", c.v[j], c.v[m]);
		text += "DIV\nSWP\n";
	}
	text += "POP\n";
	for (int i = 1; i < c.n; i++)
		text += "ADD\n";
	return text + "END\n\n";
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Setup setup = fuzz::set_up(data, size);
	fuzz::in.bytes.assign(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	int status = fuzz::run(globals, tool::tool_main, {"program"});

	model::Cases cases = model::read_cases(fuzz::in.bytes);
	std::string want;
	for (const model::Case &c : cases.cases)
		want += program_for(c);
	fuzz::expect(fuzz::out == want, "the programs", fuzz::out, want);
	if (!cases.error.empty()) {
		std::string message = "program: " + cases.error + "\n";
		fuzz::expect(status == 1 && fuzz::err == message, "the message", fuzz::err,
		             message);
		return 0;
	}
	fuzz::expect(status == 0 && fuzz::err.empty(), "a clean run", fuzz::err);
	if (fuzz::in.seekable) {
		size_t offset = cases.ended_at_end ? fuzz::in.bytes.size() : cases.used;
		fuzz::expect(fuzz::in.at == offset, "the offset left", std::to_string(fuzz::in.at),
		             std::to_string(offset));
	}
	return 0;
}
