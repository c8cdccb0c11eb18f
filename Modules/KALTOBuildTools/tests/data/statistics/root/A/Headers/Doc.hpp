/**
 * Documented. **/
class Buffer<T>
