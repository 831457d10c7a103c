// The engine answers on std::cout. Tests, benchmarks, fuzz targets and the
// helper programs read those answers, or drop them, through these classes
// only, so that every caller leaves std::cout as it found it.
#pragma once

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

// Sends std::cout to another buffer while it lives, then gives std::cout back
// its buffer, its format flags (the count report leaves the left flag on) and
// its state: the next reader starts as a fresh process would.
class CoutRedirect {
 public:
  explicit CoutRedirect(std::streambuf* to)
      : flags_(std::cout.flags()), state_(std::cout.rdstate()), old_(std::cout.rdbuf(to)) {}
  ~CoutRedirect() {
    std::cout.rdbuf(old_);
    std::cout.flags(flags_);
    std::cout.clear(state_);
  }
  CoutRedirect(const CoutRedirect&) = delete;
  CoutRedirect& operator=(const CoutRedirect&) = delete;

 private:
  std::ios_base::fmtflags flags_;
  std::ios_base::iostate state_;
  std::streambuf* old_;
};

// Keeps everything written to std::cout while it lives.
class CoutCapture {
 public:
  CoutCapture() : redirect_(buffer_.rdbuf()) {}
  std::string Text() const { return buffer_.str(); }

 private:
  std::ostringstream buffer_;
  CoutRedirect redirect_;
};

// A stream buffer that drops what it is given.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// Drops everything written to std::cout while it lives: the replies that a
// benchmark or a fuzz run does not read.
class QuietCout {
 public:
  QuietCout() : redirect_(&discard_) {}

 private:
  DiscardBuffer discard_;
  CoutRedirect redirect_;
};

// What the engine writes while fn runs.
template <typename Fn>
std::string OutputOf(Fn fn) {
  CoutCapture capture;
  fn();
  return capture.Text();
}
