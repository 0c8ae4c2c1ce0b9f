# The two commands of the README. Both install the Debian packages the build needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test test-release test-tsan test-asan test-browsers fuzz bench deb clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/release -j $(JOBS)

# A Smart Scan of your home folder. It removes nothing.
run: build
	@$(BUILD)/release/bin/brenvik smart-scan

test: build test-release test-tsan test-asan

test-release:
	@ctest --test-dir $(BUILD)/release --output-on-failure -j $(JOBS)

# Suites that use threads, again under ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B $(BUILD)/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVIK_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/tsan -j $(JOBS) --target brenvik-threaded-suites
	@scripts/run-sanitized ctest --test-dir $(BUILD)/tsan --output-on-failure -j $(JOBS) -L threaded

# Parsers under AddressSanitizer and UndefinedBehaviorSanitizer, built with clang, whose
# thread-safety analysis checks every lock annotation of the code on the way.
test-asan: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVIK_SANITIZE=address $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/asan -j $(JOBS) --target brenvik-parser-suites
	@scripts/run-sanitized ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS) -L parser

# Each libFuzzer target for FUZZ_SECONDS on one core, one after the other, from its seeds; the
# inputs it finds are kept in $(BUILD)/fuzz/corpus, what crashes in $(BUILD)/fuzz/crashes.
FUZZ_SECONDS ?= 600
FUZZERS = BVPlistCodecFuzzer:tests/Foundation/fuzz/plist-corpus BVJSONCodecFuzzer:tests/Foundation/fuzz/json-corpus \
	BVAgentMessageFuzzer:tests/PrivilegedOperationsPerformer/fuzz/corpus \
	BVDesktopEntryFuzzer:tests/Foundation/fuzz/desktop-entry-corpus BVSystemdUnitFileFuzzer:tests/Foundation/fuzz/systemd-unit-corpus \
	BVFirefoxProfilesFuzzer:tests/PrivacyModule/fuzz/profiles-ini-corpus BVXBELRecentItemsFuzzer:tests/PrivacyModule/fuzz/xbel-corpus \
	BVSignatureImportFuzzer:tests/KnowledgeBase/fuzz/signature-corpus BVRuleSourceFuzzer:tests/KnowledgeBase/fuzz/rule-source-corpus \
	BVChromePreferencesFuzzer:tests/PrivacyModule/fuzz/chrome-preferences-corpus BVUIRequestBodyFuzzer:tests/App/fuzz/request-body-corpus
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENVIK_FUZZ=ON -DBRENVIK_TESTS=OFF -DBRENVIK_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(foreach f,$(FUZZERS),$(firstword $(subst :, ,$(f))))
	@set -e; for f in $(FUZZERS); do t=$${f%%:*}; mkdir -p $(BUILD)/fuzz/corpus/$$t $(BUILD)/fuzz/crashes; \
	  $(BUILD)/fuzz/bin/$$t -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)/fuzz/crashes/$$t- $(BUILD)/fuzz/corpus/$$t $${f#*:}; done

# The privacy module against the real browsers of this host (firefox-esr, chromium), driven
# headless in a throw-away home. Not part of `make test`: it needs the browsers installed.
test-browsers: build
	@scripts/test-browsers $(BUILD)/release/bin/brenvik

# A Debian package of the release build, in $(BUILD)/release/packages.
deb: build
	@cd $(BUILD)/release && cpack -G DEB

bench: build
	@bench/run.sh

clean:
	rm -rf $(BUILD)
