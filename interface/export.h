/* The one mark of what the shared library exports: the C functions and the
   public interface classes. Everything else is built with hidden visibility. */
#ifndef KIV_INTERFACE_EXPORT_H
#define KIV_INTERFACE_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define KIV_API __attribute__((visibility("default")))
#else
#define KIV_API
#endif

#endif /* KIV_INTERFACE_EXPORT_H */
