// The packer of the installer's packed files (the format Decomp reads).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "DECOMP.h"

// Packs size bytes into a packed file: the 4-byte length and the code stream.
// Empty (no valid packed file is) when size does not fit the length field.
std::vector<std::uint8_t> krm_pack(const std::uint8_t* data, std::size_t size);

// The largest size the length field holds.
constexpr std::uint64_t krm_max_size = 0xFFFFFFFF;

// Results of krm_pack_stream.
constexpr int KRM_PACK_OK = 0;
constexpr int KRM_PACK_TOO_LARGE = 1;    // size does not fit the length field; nothing written
constexpr int KRM_PACK_READ_ERROR = 2;   // reading the source failed
constexpr int KRM_PACK_SHORTER = 3;      // the source ended before size bytes
constexpr int KRM_PACK_LONGER = 4;       // the source holds more than size bytes
constexpr int KRM_PACK_WRITE_ERROR = 5;  // writing failed

// The same packer on a source that holds size bytes, in memory bounded
// whatever the size: the packed bytes equal krm_pack's. After a failure the
// sink has got part of the packed file.
int krm_pack_stream(const DecompSource& in, std::uint64_t size, const DecompSink& out);

// Unpacks a packed file held in memory with the installer's decoder into
// *out; the result is DecompStreams'.
int krm_unpack(const std::uint8_t* packed, std::size_t size, std::vector<std::uint8_t>* out);

struct KrmMemory {
  const std::uint8_t* next;
  std::size_t left;
};
// A source over bytes in memory (moving memory's next and left on) and a
// sink that appends to bytes; each keeps a reference to its argument.
DecompSource krm_memory_source(KrmMemory& memory);
DecompSink krm_vector_sink(std::vector<std::uint8_t>& bytes);

// ---- Building blocks (also for other encoders of the format) ---------------

// What the decoder's window holds before byte k of the data: 4036 blanks,
// then the data. Matches are searched in this history, so that they may
// reach back into the blanks; data byte k is history[decomp::START_POS + k].
std::vector<std::uint8_t> krm_history(const std::uint8_t* data, std::size_t size);

struct KrmMatch {
  int length;    // 3 to 60
  int distance;  // 1 to 4096 bytes back
};

// Binary-tree match finder over the 4096-byte window of a history. Every
// position from 0 on is given to it once, in order, by krm_find_matches or
// krm_skip.
struct KrmMatchFinder {
  const std::uint8_t* window;       // history positions from base on
  std::int64_t base;                // 4096 bytes before a search's position at most
  std::int64_t size;                // of the whole history
  int depth;                        // nodes visited per search at most
  std::vector<std::int64_t> head;   // per hash of 3 bytes: the newest position
  std::vector<std::int64_t> left;   // per position (mod kSlots): smaller strings
  std::vector<std::int64_t> right;  // and greater ones
  int misses;                       // positions since a search last found a match
};
// Over a whole history of size bytes at window.
void krm_finder_init(KrmMatchFinder& finder, const std::uint8_t* window, std::int64_t size, int depth);
// Matches at pos of growing length, each the nearest found for its length
// (room for decomp::F - decomp::THRESHOLD); returns their number.
int krm_find_matches(KrmMatchFinder& finder, std::int64_t pos, KrmMatch* matches);
void krm_skip(KrmMatchFinder& finder, std::int64_t pos);

// The adaptive code and the bit writer; the tree moves as the decoder's.
struct KrmCoder {
  decomp::HuffTree tree;
  std::vector<std::uint8_t> out;
  std::uint64_t bits;  // pending bits, the newest lowest
  int nbits;
};
void krm_coder_init(KrmCoder& coder, std::uint32_t size);
void krm_put_literal(KrmCoder& coder, std::uint8_t c);
void krm_put_match(KrmCoder& coder, int length, int distance);
std::vector<std::uint8_t> krm_coder_finish(KrmCoder& coder);  // pads the last byte with 0 bits
// Code lengths in bits: of each of the 314 symbols in a tree as it is now
// (into bits), and of the position code of a distance (1 to 4096, returned).
void krm_symbol_bits(const decomp::HuffTree& tree, std::uint32_t* bits);
int krm_position_bits(int distance);
