#pragma once
// A smoke run: with STELLANA_BENCH_SMOKE set (CI sets it, through CTest),
// every benchmark runs once, briefly, on 1,000 books, so that a benchmark
// that no longer runs fails the build without costing it minutes. The
// figures of a smoke run mean nothing.

namespace benchsupport {

bool smokeRun();
// `count` books, or 1,000 in a smoke run.
int books(int count);
// `count` repetitions, or one in a smoke run.
int repetitions(int count);
// At least `seconds` of measuring, or a moment in a smoke run.
double minTime(double seconds);
// `count` iterations, or one in a smoke run.
int iterations(int count);

} // namespace benchsupport
