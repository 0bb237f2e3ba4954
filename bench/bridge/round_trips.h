/* Arrival stamps of bridge messages and the summary of the round trips
 * between them, shared by the floor and the framework's benchmark. */
#ifndef BENCH_ROUND_TRIPS_H
#define BENCH_ROUND_TRIPS_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

typedef struct {
  long long* stamps; /* nanoseconds, monotonic */
  long count;
  long capacity;
} RoundTrips;

static inline void roundTripsStamp(RoundTrips* t) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (t->count == t->capacity) {
    t->capacity = t->capacity ? t->capacity * 2 : 65536;
    t->stamps = (long long*)realloc(t->stamps, (size_t)t->capacity * sizeof *t->stamps);
    if (!t->stamps) abort();
  }
  t->stamps[t->count++] = (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static inline int roundTripsCompare(const void* a, const void* b) {
  long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

/* The round trips between the arrivals after the first `warmUp` messages,
 * not counting the report's own arrival (the last stamp). */
static inline void roundTripsPrint(RoundTrips* t, long warmUp) {
  long first = warmUp, last = t->count - 2; /* the last request's stamp */
  long n = last - first;
  if (n < 1) {
    printf("{\"error\":\"too few round trips\"}\n");
    fflush(stdout);
    return;
  }
  long long* d = (long long*)malloc((size_t)n * sizeof *d);
  if (!d) abort();
  double sum = 0;
  for (long i = 0; i < n; ++i) {
    d[i] = t->stamps[first + i + 1] - t->stamps[first + i];
    sum += (double)d[i];
  }
  qsort(d, (size_t)n, sizeof *d, roundTripsCompare);
  printf("{\"n\":%ld,\"p50_us\":%.2f,\"p99_us\":%.2f,\"mean_us\":%.2f}\n", n, (double)d[n / 2] / 1e3,
         (double)d[(long)((double)n * 0.99)] / 1e3, sum / (double)n / 1e3);
  fflush(stdout);
  free(d);
}

#endif
