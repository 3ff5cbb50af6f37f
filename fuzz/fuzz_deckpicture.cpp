// Fuzzes deckpicture against a model: the input is refused (exit 1, nothing
// on standard output, one message line) exactly when it is not a run of deck
// lines, and otherwise the PNG, decoded here with zlib and the five row
// filters, has the documented size and one colour a card, the same in every
// cell the card lies in, different for different cards, lighter for higher.
#include "harness.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <zlib.h>

#include <map>
#include <optional>

#include "../lib/output.hpp"
#include "../lib/table.hpp"
#include "../picture/deckpicture.hpp"

namespace
{

bool
is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The lines' cards, or nothing when the input is not a run of deck lines:
// every line the cards 0 .. D-1 once each, D set by the first line, at
// most 2^24 cards in all; a last line of blanks without its line feed does
// not count.
std::optional<std::vector<std::vector<int>>>
deck_lines(const std::string &text)
{
	std::vector<std::vector<int>> lines;
	size_t at = 0;
	while (at < text.size()) {
		size_t lf = text.find('\n', at);
		std::string line =
		    text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
		at = lf == std::string::npos ? text.size() : lf + 1;
		std::vector<int> cards;
		for (size_t i = 0; i < line.size();) {
			if (is_blank(line[i])) {
				i++;
				continue;
			}
			long long card = 0;
			for (; i < line.size() && !is_blank(line[i]); i++) {
				if (line[i] < '0' || line[i] > '9')
					return std::nullopt;
				card = std::min(card * 10 + (line[i] - '0'), 1000000LL);
			}
			cards.push_back(static_cast<int>(card));
		}
		if (lf == std::string::npos && cards.empty())
			break;
		lines.push_back(cards);
	}
	if (lines.empty())
		return std::nullopt;
	size_t deck = lines[0].size();
	if (deck == 0 || lines.size() * deck > (1u << 24))
		return std::nullopt;
	for (const auto &cards : lines) {
		if (cards.size() != deck)
			return std::nullopt;
		std::vector<bool> seen(deck);
		for (int card : cards) {
			if (card >= static_cast<int>(deck) || seen[card])
				return std::nullopt;
			seen[card] = true;
		}
	}
	return lines;
}

uint32_t
big_endian(const unsigned char *p)
{
	return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Width, height and pixel rows of a 16-bit RGB PNG image, or stops the run.
void
decode_png(const std::string &png, uint32_t &width, uint32_t &height,
           std::vector<std::vector<unsigned char>> &rows)
{
	const auto *data = reinterpret_cast<const unsigned char *>(png.data());
	fuzz::expect(png.size() > 33 && memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0,
	             "a PNG signature");
	std::string compressed;
	size_t at = 8;
	bool ended = false;
	while (at + 12 <= png.size() && !ended) {
		uint32_t length = big_endian(data + at);
		fuzz::expect(at + 12 + length <= png.size(), "a whole chunk");
		std::string kind(png, at + 4, 4);
		const unsigned char *body = data + at + 8;
		uint32_t crc = crc32(crc32(0, data + at + 4, 4), body, length);
		fuzz::expect(crc == big_endian(body + length), "a chunk's CRC");
		if (kind == "IHDR") {
			width = big_endian(body);
			height = big_endian(body + 4);
			fuzz::expect(body[8] == 16 && body[9] == 2 && body[12] == 0, "16-bit RGB");
		} else if (kind == "IDAT") {
			compressed.append(reinterpret_cast<const char *>(body), length);
		}
		ended = kind == "IEND";
		at += 12 + length;
	}
	fuzz::expect(ended && at == png.size(), "IEND at the end");
	size_t stride = size_t{width} * 6;
	std::vector<unsigned char> raw(height * (stride + 1));
	uLongf raw_size = raw.size();
	fuzz::expect(uncompress(raw.data(), &raw_size,
	                        reinterpret_cast<const Bytef *>(compressed.data()),
	                        compressed.size()) == Z_OK &&
	                 raw_size == raw.size(),
	             "the image data inflates to its rows");
	std::vector<unsigned char> prior(stride);
	rows.clear();
	for (uint32_t y = 0; y < height; y++) {
		const unsigned char *in = raw.data() + y * (stride + 1);
		std::vector<unsigned char> line(in + 1, in + 1 + stride);
		for (size_t i = 0; i < stride; i++) {
			int a = i >= 6 ? line[i - 6] : 0, b = prior[i],
			    c = i >= 6 ? prior[i - 6] : 0;
			int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
			int guess = in[0] == 0             ? 0
			            : in[0] == 1           ? a
			            : in[0] == 2           ? b
			            : in[0] == 3           ? (a + b) / 2
			            : pa <= pb && pa <= pc ? a
			            : pb <= pc             ? b
			                                   : c;
			fuzz::expect(in[0] <= 4, "a known row filter");
			line[i] = static_cast<unsigned char>(line[i] + guess);
		}
		rows.push_back(line);
		prior = line;
	}
}

void
check_picture(const std::vector<std::vector<int>> &lines, const std::string &png)
{
	uint32_t width = 0, height = 0;
	std::vector<std::vector<unsigned char>> rows;
	decode_png(png, width, height, rows);
	size_t cards = lines[0].size();
	// A side of a cell: 1000 pixels over the cells on that side, 1 to 64,
	// and a cell at most four times as high as it is wide.
	size_t cell_width = std::max<size_t>(1, std::min<size_t>(64, 1000 / cards));
	size_t cell_height = std::min(
	    std::max<size_t>(1, std::min<size_t>(64, 1000 / lines.size())), 4 * cell_width);
	fuzz::expect(width == cards * cell_width && height == lines.size() * cell_height,
	             "the picture's size", std::to_string(width) + "x" + std::to_string(height));
	std::map<int, std::string> colour_of;
	for (size_t y = 0; y < height; y++)
		for (size_t x = 0; x < width; x++) {
			int card = lines[y / cell_height][x / cell_width];
			std::string colour(reinterpret_cast<const char *>(&rows[y][x * 6]), 6);
			auto [known, fresh] = colour_of.emplace(card, colour);
			fuzz::expect(fresh || known->second == colour, "one colour a card");
		}
	double last_lightness = -1;
	std::string last_colour;
	for (const auto &[card, colour] : colour_of) {
		const auto *c = reinterpret_cast<const unsigned char *>(colour.data());
		double r = c[0] << 8 | c[1], g = c[2] << 8 | c[3], b = c[4] << 8 | c[5];
		double lightness = 0.2126 * r + 0.7152 * g + 0.0722 * b;
		fuzz::expect(colour != last_colour && lightness > last_lightness,
		             "higher cards in lighter colours, all different");
		last_lightness = lightness;
		last_colour = colour;
	}
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Setup setup = fuzz::set_up(data, size);
	fuzz::in.bytes.assign(reinterpret_cast<const char *>(setup.rest), setup.rest_size);
	int status = fuzz::run(TT, {"deckpicture"});
	// The tables are the tool's to keep until it exits.
	for (auto [table, room] : {std::pair{static_cast<void *>(TT.cells), TT.cells_room},
	                           {TT.seen_on_line, TT.seen_room},
	                           {TT.card_colour, TT.colour_room},
	                           {TT.row, TT.row_room}})
		let_go_table(table, room);

	auto lines = deck_lines(fuzz::in.bytes);
	if (!lines) {
		bool one_line = fuzz::err.size() > 14 &&
		                fuzz::err.compare(0, 13, "deckpicture: ") == 0 &&
		                fuzz::err.find('\n') == fuzz::err.size() - 1;
		fuzz::expect(status == 1 && fuzz::out.empty() && one_line, "a refusal", fuzz::err);
		return 0;
	}
	fuzz::expect(status == 0 && fuzz::err.empty(), "a picture", fuzz::err);
	check_picture(*lines, fuzz::out);
	return 0;
}
