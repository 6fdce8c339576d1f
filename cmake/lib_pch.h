/* The standard headers that the libraries of the sanitizer builds take
 * precompiled (ENGINE_LIB_PCH in cmake/EngineModule.cmake). */
#ifdef __cplusplus
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
#else
/* The generated protocol readers are C. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#endif
