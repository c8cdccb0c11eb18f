# The two commands of the README: `make run` and `make test`. Everything else here serves them.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
PROGRAM := build/default/bin/KALTOWorkbench
# The compiler cache rewrites paths below the checkout as relative ones, so that clones in other folders
# share one cache.
export CCACHE_BASEDIR ?= $(CURDIR)

.PHONY: run test deps build build-bench test-bench-exit build-asan build-tsan build-fuzz test-default test-smoke test-asan test-tsan \
        test-fuzz bench clean

run: build
	@exec "$(PROGRAM)" $(ARGS)

# Every stage below in order; at the end a table of each stage's wall time and of the slowest tests.
test:
	@bash scripts/test-stages $(JOBS)

deps:
	@bash scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test-default: build
	ctest --preset default -j $(JOBS) -LE smoke --output-on-failure

# The program started under a virtual X server, as `make run` starts it.
test-smoke: build
	ctest --preset default -L smoke --output-on-failure

# Built by every `make test` so that they never rot; run only by `make bench`.
build-bench: build
	cmake --build --preset default -j $(JOBS) --target benchmarks

# One short run of the benchmark programs that keep Qt fixtures alive to the end, so a crash at exit fails.
EXIT_BENCHES := scene_tree scene_item_model custom_model_sorter model_manager_tick
test-bench-exit: build-bench
	@for b in $(EXIT_BENCHES); do \
	  echo "== bench_$$b"; \
	  build/default/bin/bench_$$b --benchmark_min_time=0.001 >/dev/null || { echo "bench_$$b failed ($$?)"; exit 1; }; \
	done

build-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS) --output-on-failure

# Only the test programs of the threaded libraries, and of them only the threaded tests.
build-tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)

test-tsan: build-tsan
	ctest --preset tsan -j $(JOBS) --output-on-failure

# libFuzzer builds need clang; they are for fuzzing by hand. The tests replay the seed corpora through the ASan
# build's replay programs instead, which saves a whole build.
build-fuzz:
	@if command -v clang++ >/dev/null 2>&1; then \
	  cmake --preset fuzz && cmake --build --preset fuzz -j $(JOBS); \
	else echo "clang++ not found: fuzz targets not built"; fi

test-fuzz: build-asan
	@bash scripts/replay-fuzz-corpora build/asan/bin fuzz/corpus

bench: build-bench
	@for b in build/default/bin/bench_*; do echo "== $$b"; "$$b" --benchmark_min_time=0.2; done

clean:
	rm -rf build
