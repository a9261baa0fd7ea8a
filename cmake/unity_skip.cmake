# The sources compiled outside the unity batches (see ostrel_apply_unity_skips in
# cmake/ostrel.cmake): each either defines a file-local name another file of its target
# defines too, or cannot share a translation unit for another reason: metric_memo.cpp's
# table, declared in its header, holds file-local types (GCC warns of that in any file but
# the one compiled), and clang refuses jpeg_idct.cpp's clones once a caller earlier in the
# batch has used the function's plain declaration.
set(OSTREL_UNITY_SKIP
  flatten_test.cpp
  fnt_test.cpp
  jpeg_idct.cpp
  line_break_test.cpp
  markup_test.cpp
  metric_memo.cpp
  passes.cpp
  png_encoder.cpp
  renderer_test.cpp
  sample_label_text.cpp
  sample_orvain_messages.cpp
  sample_orvain_story.cpp
  sample_story.cpp
  sample_story_media.cpp
  sample_story_messages.cpp
  stage_draw.cpp
)
